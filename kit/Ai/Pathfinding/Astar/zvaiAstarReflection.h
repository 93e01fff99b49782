#pragma once

// Class records of the search plug-ins and of the agent description.

class zvClass;
class zvTypeInfo;

extern zvClass zvaiAstarEdgeFilterClass;
extern zvClass zvaiAstarCostModifierClass;
extern zvClass zvaiAgentTraversalInfoClass;
extern const zvTypeInfo zvaiAgentTraversalInfoTypeInfo;
