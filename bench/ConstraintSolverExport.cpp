// The solver export over 1000 contact rows: 250 four-point contact
// constraints, each a header, two pair-contact schemas and a 2-D friction
// schema, between a chain of bodies. Time per contact row.

#include <Physics/Constraint/Atom/zvpSimpleContactConstraintDataInfo.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>

#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
    constexpr int NUM_CONSTRAINTS = 250;
    constexpr int POINTS_PER_CONSTRAINT = 4;

    // A hand-written Jacobian stream with random but repeatable numbers, plus the bodies, results
    // and temps it goes with. Constraint c is a header, two pairs and a friction schema, and joins
    // bodies c + 1 and c + 2. Headers and friction schemas hold pointers into results and
    // contactInfos, so these vectors are sized before the stream is written and must keep their
    // size.
    struct ExportScene
    {
        ExportScene()
        {
            std::mt19937 rng(20261219);
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            std::memset(static_cast<void*>(&info), 0, sizeof(info));
            info.m_dampDivTau = 1.0f / 0.6f;
            info.m_dampDivFrictionTau = 2.0f / 0.6f;
            // Four steps of 1/240 s make one frame of 1/60 s.
            info.m_deltaTime = 1.0f / 240.0f;
            info.m_numSteps = 4;

            // The last constraint, c = 249, uses bodies 250 and 251, which takes 252 entries;
            // entry 0 is not referenced.
            accumulators.resize(NUM_CONSTRAINTS + 2);
            std::memset(static_cast<void*>(accumulators.data()), 0,
                        accumulators.size() * sizeof(zvpVelocityAccumulator));
            for (zvpVelocityAccumulator& a : accumulators)
            {
                a.setTypeAndContext(zvpVelocityAccumulator::ZV_RIGID_BODY,
                                    zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER);
                a.m_sumLinearVel.set(u(rng), u(rng), u(rng));
                a.m_sumAngularVel.set(u(rng), u(rng), u(rng));
            }

            // Must add up to what the loop below moves p by; the extra 16 bytes in the resize are
            // for the zero block that ends the stream.
            const int perConstraint = sizeof(zvpJacobianHeaderSchema) + 2 * sizeof(zvpJacobianPairContactSchema) +
                                      sizeof(zvpJacobian2dFrictionSchema);
            schemas.resize((NUM_CONSTRAINTS * perConstraint + 16) / 16);
            contactInfos.resize(NUM_CONSTRAINTS);
            results.resize(NUM_CONSTRAINTS * POINTS_PER_CONSTRAINT);
            // Two temps for each of the two pair schemas and three for the friction schema: 7 per
            // constraint, 1750 in all.
            temps.resize(NUM_CONSTRAINTS * (2 * 2 + 3));
            // Maps u from [-1, 1) to [0, 1), so no impulse is negative.
            for (zvpSolverElemTemp& t : temps)
                t.m_impulseApplied = 0.5f + 0.5f * u(rng);

            char* p = reinterpret_cast<char*>(schemas.data());
            auto fillRow = [&](zvp1Lin2AngJacobian& row)
            {
                row.m_linear0.set(u(rng), u(rng), u(rng), u(rng));
                row.m_angular[0].set(u(rng), u(rng), u(rng), 1.0f);
                row.m_angular[1].set(u(rng), u(rng), u(rng), 1.0f);
            };
            for (int c = 0; c < NUM_CONSTRAINTS; c++)
            {
                auto& h = *reinterpret_cast<zvpJacobianHeaderSchema*>(p);
                std::memset(static_cast<void*>(&h), 0, sizeof(h));
                h.m_type = zvpJacobianSchema::SCHEMA_TYPE_HEADER;
                h.m_solverResultStriding = sizeof(zvpSolverResults);
                h.m_bodyAIndex = zvUint16(c + 1);
                h.m_bodyBIndex = zvUint16(c + 2);
                h.m_solverResultInMainMemory = &results[c * POINTS_PER_CONSTRAINT];
                p += sizeof(h);
                for (int k = 0; k < 2; k++)
                {
                    auto& pair = *reinterpret_cast<zvpJacobianPairContactSchema*>(p);
                    fillRow(pair.m_jac[0]);
                    fillRow(pair.m_jac[1]);
                    pair.m_offDiag = 0.1f;
                    // Written after the rows are filled, because the type goes into the first
                    // float of the schema, where a later fill could overwrite it.
                    zvpJacobianSchema::setTypeInFirstFloat(p, zvpJacobianSchema::SCHEMA_TYPE_PAIR_CONTACT);
                    p += sizeof(pair);
                }
                auto& friction = *reinterpret_cast<zvpJacobian2dFrictionSchema*>(p);
                fillRow(friction.m_jac[0]);
                fillRow(friction.m_jac[1]);
                friction.m_maxFrictionImpulse = 1.0f;
                friction.m_contactInfo = &contactInfos[c];
                zvpJacobianSchema::setTypeInFirstFloat(p, zvpJacobianSchema::SCHEMA_TYPE_2D_FRICTION);
                p += sizeof(friction);
            }
            std::memset(p, 0, 16);
            // Taken last, when the first header is complete, so that the benchmark can restore it.
            std::memcpy(firstBlock, schemas.data(), sizeof(firstBlock));
        }

        zvpSolverInfo info;
        std::vector<zvpVelocityAccumulator> accumulators;
        std::vector<zvVector4f> schemas;
        std::vector<zvpSimpleContactConstraintDataInfo> contactInfos;
        std::vector<zvpSolverResults> results;
        std::vector<zvpSolverElemTemp> temps;
        /// The export writes the breach list's head over the first schema.
        alignas(16) char firstBlock[16];
    };

    void BM_ExportContactRows(benchmark::State& state)
    {
        ExportScene scene;
        auto* schemas = reinterpret_cast<zvpJacobianSchema*>(scene.schemas.data());
        for (auto _ : state)
        {
            // Must come before each export: otherwise the second iteration would read the breach
            // list's head where the first header belongs. It is timed with the export, but copies
            // only 16 bytes.
            std::memcpy(static_cast<void*>(scene.schemas.data()), scene.firstBlock, sizeof(scene.firstBlock));
            benchmark::DoNotOptimize(
                zvpExportSolverResults(scene.info, scene.temps.data(), schemas, scene.accumulators.data()));
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_CONSTRAINTS * POINTS_PER_CONSTRAINT);
        // Inverted, the rate 1000 * iterations / time becomes the time per row: 5 us per export
        // shows as 5 ns.
        state.counters["ns_per_contact_row"] =
            benchmark::Counter(double(NUM_CONSTRAINTS * POINTS_PER_CONSTRAINT),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    BENCHMARK(BM_ExportContactRows);
} // namespace

ZV_BENCHMARK_MAIN();
