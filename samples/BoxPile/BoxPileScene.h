#pragma once

// The box-pile scene shared by the BoxPile program and the world benchmark:
// a fixed ground box 200 x 1 x 200 with its top at y = 0 and a lattice of
// unit boxes (mass 1, restitution 0) at 1.5 m spacing, the lowest centres at
// y = 1, in a world of default construction info except the simulation kind
// and, when asked, the solver's iterations.

#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <vector>

class zvpBoxShape;
class zvpRigidBody;
class zvpWorld;

namespace zvBoxPile
{
    /// Lattice size along x, y and z.
    struct Lattice
    {
        int m_x = 10;
        int m_y = 10;
        int m_z = 10;
    };

    class Scene
    {
    public:
        /// solverIterations 0 keeps the world's default.
        explicit Scene(const Lattice& lattice = Lattice(), int simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE,
                       int solverIterations = 0);
        ~Scene();
        Scene(const Scene&) = delete;
        Scene& operator=(const Scene&) = delete;

        /// One fixed step of 1/60 s.
        void step();
        /// Mean linear speed of the boxes.
        float meanSpeed() const;
        int numActive() const;
        /// The lowest box centre.
        float lowestCentre() const;
        /// Every box centre and rotation is finite.
        bool allFinite() const;

        zvpWorld* m_world;
        /// Boxes are listed layer by layer from the bottom, rows along x inside a layer.
        Lattice m_lattice;
        /// Held by the world.
        zvpRigidBody* m_ground = ZV_NULL;
        std::vector<zvpRigidBody*> m_boxes;

    private:
        zvpBoxShape* m_boxShape;
        zvpBoxShape* m_groundShape;
    };
} // namespace zvBoxPile
