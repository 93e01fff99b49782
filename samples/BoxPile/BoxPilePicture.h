#pragma once

// BoxPile's picture: the pile seen from the side at the last step, each box as
// its outline coloured by the step it fell asleep at, beside a plot of the
// mean speed and the active bodies per step.

#include <string>
#include <vector>

class zvpRigidBody;

namespace zvBoxPile
{
    struct History
    {
        std::vector<float> meanSpeed; ///< per step, metres per second
        std::vector<int> active;      ///< per step
        std::vector<int> sleptAt;     ///< per box, the step it last fell asleep at; -1 while awake
    };

    /// Writes a .png or a .ppm; false when the file cannot be written. The world is marked for reading.
    bool writePicture(const std::string& file, const std::string& title, const std::vector<zvpRigidBody*>& boxes,
                      const History& history);
} // namespace zvBoxPile
