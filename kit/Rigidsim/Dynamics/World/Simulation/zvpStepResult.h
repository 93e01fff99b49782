#pragma once

/// What a step or one of its phases answers; a failed phase is resumed by the next step.
enum zvpStepResult
{
    ZV_STEP_RESULT_SUCCESS = 0,
    ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION = 1,
    ZV_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE = 2,
    ZV_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE = 3
};
