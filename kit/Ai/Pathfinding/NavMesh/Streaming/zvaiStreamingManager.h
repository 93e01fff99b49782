#pragma once

// Creates the cross-section edges of graphs and volumes (and removes them
// again) when a section's graph or volume joins or leaves a streaming collection, from the
// streaming sets its data shares with each neighbour. The edges exist only
// while both sections are loaded; the order in which neighbours load does
// not matter.

class zvaiDirectedGraphInstance;
class zvaiNavVolumeInstance;
class zvaiStreamingCollection;

class zvaiStreamingManager
{
public:
    /// Called by the collection after the graph got its slot (and runtime id).
    static void loadGraph(zvaiDirectedGraphInstance* graphInstance, zvaiStreamingCollection* collection);
    /// Called by the collection before the graph leaves its slot.
    static void unloadGraph(zvaiDirectedGraphInstance* graphInstance, zvaiStreamingCollection* collection);
    /// The same for nav volumes.
    static void loadVolume(zvaiNavVolumeInstance* volumeInstance, zvaiStreamingCollection* collection);
    static void unloadVolume(zvaiNavVolumeInstance* volumeInstance, zvaiStreamingCollection* collection);
};
