// Shapes and constraints loaded in place from a file whose stored members
// were changed. An object built the ordinary way is copied as a loader leaves
// it (its arrays and the objects it points at in fresh blocks of their exact
// size, tables garbage), the input rewrites stored scalars found through the
// class records (never pointers, array headers or table slots), the finish
// hooks run leaves first, and then every query runs: a shape's queries, or a
// constraint's sizes and runtime info and one step of a two-body world
// holding it. A shape is also converted into one triangle geometry.

#include "../zvFuzzTarget.h"

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceStreamData.h>
#include <Rigidsim/Collide/Shape/Deprecated/zvpDeprecatedTestShapes.h>
#include <Rigidsim/Collide/Shape/Deprecated/StorageMesh/zvpStorageMeshShape.h>
#include <Rigidsim/Collide/Shape/HeightField/CompressedSampledHeightField/zvpCompressedSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/StorageSampledHeightField/zvpStorageSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldBvTreeShape.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldCollection.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideShapeReflection.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Rigidsim/Utilities/Collide/ShapeUtils/ShapeConverter/zvpShapeConverter.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/CogWheel/zvpCogWheelConstraintData.h>
#include <Physics/Constraint/Data/DeformableFixed/zvpDeformableFixedConstraintData.h>
#include <Physics/Constraint/Data/Fixed/zvpFixedConstraintData.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Physics/Constraint/Data/HingeLimits/zvpHingeLimitsData.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Data/LinearClearance/zvpLinearClearanceConstraintData.h>
#include <Physics/Constraint/Data/PointToPath/zvpLinearParametricCurve.h>
#include <Physics/Constraint/Data/PointToPath/zvpPointToPathConstraintData.h>
#include <Physics/Constraint/Data/PointToPlane/zvpPointToPlaneConstraintData.h>
#include <Physics/Constraint/Data/Prismatic/zvpPrismaticConstraintData.h>
#include <Physics/Constraint/Data/Pulley/zvpPulleyConstraintData.h>
#include <Physics/Constraint/Data/RackAndPinion/zvpRackAndPinionConstraintData.h>
#include <Physics/Constraint/Data/Ragdoll/zvpRagdollConstraintData.h>
#include <Physics/Constraint/Data/RagdollLimits/zvpRagdollLimitsData.h>
#include <Physics/Constraint/Data/Rotational/zvpRotationalConstraintData.h>
#include <Physics/Constraint/Data/StiffSpring/zvpStiffSpringConstraintData.h>
#include <Physics/Constraint/Data/Wheel/zvpWheelConstraintData.h>
#include <Physics/Constraint/Data/WheelFriction/zvpWheelFrictionConstraintData.h>
#include <Physics/Constraint/Motor/zvpCallbackConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpPositionConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpSpringDamperConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpVelocityConstraintMotor.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpCachingShapePhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpSimpleShapePhantom.h>
#include <Rigidsim/Utilities/Actions/zvpDashpotAction.h>
#include <Rigidsim/Utilities/Actions/zvpMotorAction.h>
#include <Rigidsim/Utilities/Actions/zvpSpringAction.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>

namespace
{
    typedef zvClassMember M;

    // ---------------------------------------------------------------- records

    struct Loadable
    {
        // Gives the size, the table, and the finish and cleanup hooks of a type; m_class below
        // gives the member layout that walk() and scalars() follow.
        const zvTypeInfo* m_info;
        const zvClass* m_class;
    };

    /// Every type info of the collide libraries with its class record, from the module's static lists (entry i of
    /// the type-info list belongs to entry i of the class list).
    const std::vector<Loadable>& loadables()
    {
        // Built once, on the first call, and never changed after that: loadableOf() hands out
        // pointers into this vector and every Graph::Object keeps one, so a later push_back could
        // leave them dangling.
        static const std::vector<Loadable> s_all = []
        {
            zvModuleRegistration::registerModule();
            zvBaseSystem::initProductFeatures();
            const zvClass* const* classes = zvStaticRegistration::getStaticClassList();
            const zvTypeInfo* const* infos = zvStaticRegistration::getStaticTypeInfoList();
            std::vector<Loadable> all;
            // The null entry that ends the type-info list also ends the walk over the class list,
            // so both must run in step. Only names that begin with "zvp" are kept; a name such as
            // zvReferencedObject fails at its third letter.
            for (int i = 0; infos[i] != ZV_NULL; ++i)
                if (std::strncmp(infos[i]->getTypeName(), "zvp", 3) == 0)
                    all.push_back({infos[i], classes[i]});
            return all;
        }();
        return s_all;
    }

    /// The loadable class of the object at p: by its table when it has one, else by the member's class.
    const Loadable* loadableOf(const void* p, const zvClass* declared)
    {
        // Reads the first pointer-sized bytes of the object, so p must have at least that many.
        // For an object without a table these bytes are just its first member, and the search by
        // name below has to find it.
        const void* table;
        std::memcpy(&table, p, sizeof(table));
        for (const Loadable& l : loadables())
            if (l.m_info->isVirtual() && l.m_info->getVtable() == table)
                return &l;
        // A class without a table can be known only by the declared class of the member that led
        // here. With a null declared class, as loadDamaged() passes it, this loop finds nothing
        // and only the table can identify the object.
        for (const Loadable& l : loadables())
            if (!l.m_info->isVirtual() && declared != ZV_NULL &&
                std::strcmp(declared->getName(), l.m_class->getName()) == 0)
                return &l;
        return ZV_NULL;
    }

    bool isReferenced(const zvClass& k)
    {
        // Starts at the class itself and climbs through its parents, comparing names.
        for (const zvClass* c = &k; c != ZV_NULL; c = c->getParent())
            if (std::strcmp(c->getName(), "zvReferencedObject") == 0)
                return true;
        return false;
    }

    struct ArrayHeader
    {
        // The fields mirror the memory of a zvArray, so that a header can be copied out, changed
        // and copied back without running the array's own code.
        void* m_data;
        zvInt32 m_size;
        zvInt32 m_capacityAndFlags;
    };
    // Checks the size only; the order of the three fields must be kept in step with zvArray by
    // hand.
    static_assert(sizeof(ArrayHeader) == sizeof(zvArray<int>));

    // ---------------------------------------------------------------- loader

    /// What a loader leaves: every object and array in a block of its own.
    class Graph
    {
    public:
        // The blocks are freed after this body has run, when the members are destroyed, so the
        // cleanup hooks still find every object's memory in place.
        ~Graph()
        {
            // Parents first: a parent may still look at its children while it lets go of them.
            for (const Object& o : m_objects)
                o.m_loadable->m_info->cleanupLoadedObject(o.m_bytes);
        }

        // Returns the graph's copy of an object, making it and everything loadable below it on the
        // first request. The graph owns the result, and callers do not release it.
        void* load(const void* original, const Loadable& l)
        {
            // An original reached by two paths gets one copy, so sharing in the original graph is
            // still sharing in the loaded one.
            const auto known = m_copies.find(original);
            if (known != m_copies.end())
                return known->second;
            void* p = place(original, std::size_t(l.m_info->getSize()));
            // Entered before walk() runs: if a member below points back to this object, the lookup
            // above ends the recursion.
            m_copies[original] = p;
            // The cast from void* is right only for classes derived from zvReferencedObject, and
            // takes that base to sit at the start of the object. It has to run for the copy alone;
            // the original keeps its own state.
            if (isReferenced(*l.m_class))
                static_cast<zvReferencedObject*>(p)->setNotOwned();
            // Appended before its members are followed, so an object first reached through this
            // one gets a later index. finish() and the destructor both build their order on this.
            m_objects.push_back({p, &l});
            walk(p, *l.m_class);
            return p;
        }

        // Must run once, after all changes and before anything calls a virtual function of a
        // loaded object.
        void finish()
        {
            // All tables are spoilt before the first hook runs, so a hook that reached into an
            // object not yet finished would meet the garbage pattern and not the table copied from
            // the original.
            for (const Object& o : m_objects)
                if (o.m_loadable->m_info->isVirtual())
                    std::memset(o.m_bytes, 0xCD, sizeof(void*));
            // Leaves first, as the loader's dependency order has it.
            for (auto o = m_objects.rbegin(); o != m_objects.rend(); ++o)
                o->m_loadable->m_info->finishLoadedObject(o->m_bytes, 1);
        }

        /// A stored scalar: where it is and how wide.
        struct Slot
        {
            // Points into a block of the graph, so a slot is of use only while the graph lives.
            void* m_at;
            int m_size;
            // Chooses the float path in mutate(); slotsOf() pairs it with a width of 4.
            bool m_real;
        };

        // Relies on the array headers that load() left behind, so it is called before the finish
        // hooks get to touch the objects.
        std::vector<Slot> storedScalars() const
        {
            std::vector<Slot> slots;
            for (const Object& o : m_objects)
            {
                const zvClass& k = *o.m_loadable->m_class;
                // For a referenced object, members that start inside the zvReferencedObject part
                // are left out, so the input can't rewrite the reference count on which the
                // object's lifetime rests. Other classes are listed from offset 0.
                scalars(o.m_bytes, k, isReferenced(k) ? int(sizeof(zvReferencedObject)) : 0, slots);
            }
            return slots;
        }

    private:
        // One loaded object: its copy in m_blocks and its entry in the static list of loadables().
        struct Object
        {
            void* m_bytes;
            const Loadable* m_loadable;
        };

        // Copies n bytes into a new block that lives as long as the graph.
        void* place(const void* src, std::size_t n)
        {
            // Counts in zvVector4f units so that the block has the alignment of that type. For n =
            // 20 it takes (20 + 15) / 16 + 1 = 3 units; for n = 0 it still takes one, so the
            // pointer returned is not null.
            m_blocks.emplace_back((n + 15) / 16 + 1);
            void* p = m_blocks.back().data();
            if (n != 0)
                std::memcpy(p, src, n);
            return p;
        }

        static int structSize(const M& m) { return m.getStructClass().getObjectSize(); }

        // Goes through the stored members of a copy whose pointers still lead into the original,
        // and gives it copies of its own. Embedded structs are walked in place, since their bytes
        // came along with the parent's.
        void walk(void* p, const zvClass& k)
        {
            for (int i = 0; i < k.getNumMembers(); ++i)
            {
                const M& m = k.getMember(i);
                // A member that isn't stored keeps the bytes copied from the original; nothing
                // below it is loaded.
                if (m.getFlags() & M::SERIALIZE_IGNORED)
                    continue;
                char* at = static_cast<char*>(p) + m.getOffset();
                // A C-style array size of 0 counts as one element, so plain members and fixed
                // arrays take the same loops below.
                const int n = zvMax2(1, m.getCstyleArraySize());
                switch (m.getType())
                {
                case M::TYPE_ARRAY:
                    array(at, m);
                    break;
                case M::TYPE_STRUCT:
                    for (int c = 0; c < n; ++c)
                        walk(at + c * structSize(m), m.getStructClass());
                    break;
                case M::TYPE_POINTER:
                    for (int c = 0; c < n; ++c)
                        pointer(at + c * int(sizeof(void*)), m.getClass());
                    break;
                case M::TYPE_STRINGPTR:
                    for (int c = 0; c < n; ++c)
                        borrowString(at + c * int(sizeof(void*)));
                    break;
                // Plain values need no more work: place() has already copied them.
                default:
                    break;
                }
            }
        }

        // Moves the elements into a block of their own, points the copied header at it, then
        // follows whatever the elements themselves refer to.
        void array(char* at, const M& m)
        {
            ArrayHeader h;
            std::memcpy(&h, at, sizeof(h));
            const int elem = m.getArrayMemberSize();
            // An empty array has no elements to copy or follow, so its header stays as it was
            // copied.
            if (h.m_size <= 0 || elem <= 0)
                return;
            char* data = static_cast<char*>(place(h.m_data, std::size_t(h.m_size) * std::size_t(elem)));
            h.m_data = data;
            // The capacity is set equal to the size, so any growth has to reallocate. The flag
            // stops the array from freeing the elements, which belong to m_blocks. An array of 6
            // gets capacity 6 with the flag bit added.
            h.m_capacityAndFlags = h.m_size | zvArray<int>::DONT_DEALLOCATE_FLAG;
            std::memcpy(at, &h, sizeof(h));
            // The elements were copied byte for byte, so pointers and strings inside them still
            // lead to the original until they are replaced here.
            for (int e = 0; e < h.m_size; ++e)
            {
                char* element = data + std::size_t(e) * std::size_t(elem);
                if (m.getSubType() == M::TYPE_STRUCT)
                    walk(element, m.getStructClass());
                else if (m.getSubType() == M::TYPE_POINTER)
                    pointer(element, m.getClass());
                else if (m.getSubType() == M::TYPE_STRINGPTR)
                    borrowString(element);
            }
        }

        /// Pointed-at objects of a loadable class are loaded too; others stay shared and untouched.
        void pointer(char* at, const zvClass* declared)
        {
            // Read and written through memcpy because the slot is known only as raw bytes at a
            // reflected offset.
            void* target;
            std::memcpy(&target, at, sizeof(target));
            if (target == ZV_NULL || declared == ZV_NULL)
                return;
            // Looks at the target's own table first, so a member declared as a base class still
            // loads the full derived object with its true size.
            const Loadable* l = loadableOf(target, declared);
            if (l == ZV_NULL)
                return;
            // May return a copy made earlier, or one whose walk is still under way; either way its
            // address is final.
            void* copy = load(target, *l);
            std::memcpy(at, &copy, sizeof(copy));
        }

        /// Loaded strings borrow the file's text: the pointer without the owned bit.
        static void borrowString(char* at)
        {
            // Only the pointer changes. The text still belongs to the original, which therefore
            // has to outlive the graph; the originals in this file are never destroyed.
            const char* text = reinterpret_cast<const zvStringPtr*>(at)->cString();
            std::memcpy(at, &text, sizeof(text));
        }

        // Follows the same members as walk(), but collects the places of plain values. It goes
        // into structs and array elements and never through a pointer: each pointed-at object has
        // its own entry in m_objects and is listed from there.
        static void scalars(void* p, const zvClass& k, int skipBelow, std::vector<Slot>& out)
        {
            for (int i = 0; i < k.getNumMembers(); ++i)
            {
                const M& m = k.getMember(i);
                // skipBelow is meant for the outermost object alone. Offsets inside a nested
                // struct start again at 0, which is why the calls below pass 0.
                if ((m.getFlags() & M::SERIALIZE_IGNORED) || m.getOffset() < skipBelow)
                    continue;
                char* at = static_cast<char*>(p) + m.getOffset();
                const int n = zvMax2(1, m.getCstyleArraySize());
                if (m.getType() == M::TYPE_STRUCT)
                {
                    for (int c = 0; c < n; ++c)
                        scalars(at + c * structSize(m), m.getStructClass(), 0, out);
                    continue;
                }
                if (m.getType() == M::TYPE_ARRAY)
                {
                    ArrayHeader h;
                    std::memcpy(&h, at, sizeof(h));
                    const int elem = m.getArrayMemberSize();
                    // At most the first 64 elements of an array give slots, so one long array
                    // can't crowd out the other members. With a size of 0 or less the loop doesn't
                    // run, and the data pointer isn't used.
                    for (int e = 0; e < zvMin2(h.m_size, 64); ++e)
                    {
                        char* element = static_cast<char*>(h.m_data) + std::size_t(e) * std::size_t(elem);
                        if (m.getSubType() == M::TYPE_STRUCT)
                            scalars(element, m.getStructClass(), 0, out);
                        else
                            slotsOf(m.getSubType(), M::TYPE_VOID, element, 1, out);
                    }
                    // Leaves without listing the header, so the size, capacity and data pointer of
                    // an array never become slots.
                    continue;
                }
                slotsOf(m.getType(), m.getSubType(), at, n, out);
            }
        }

        // Turns a member type into either a byte width or a number of floats, then appends one
        // slot for each value in each of the n elements.
        static void slotsOf(int type, int subtype, char* at, int n, std::vector<Slot>& out)
        {
            int width = 0, reals = 0;
            switch (type)
            {
            case M::TYPE_BOOL:
            case M::TYPE_CHAR:
            case M::TYPE_INT8:
            case M::TYPE_UINT8:
                width = 1;
                break;
            case M::TYPE_INT16:
            case M::TYPE_UINT16:
            case M::TYPE_HALF:
                width = 2;
                break;
            case M::TYPE_INT32:
            case M::TYPE_UINT32:
                width = 4;
                break;
            case M::TYPE_INT64:
            case M::TYPE_UINT64:
            case M::TYPE_ULONG:
                width = 8;
                break;
            // The type says only that the member is an enum or a set of flags; how many bytes it
            // takes is given by the subtype.
            case M::TYPE_ENUM:
            case M::TYPE_FLAGS:
                width = M::getTypeProperties(subtype).m_size;
                break;
            case M::TYPE_REAL:
                reals = 1;
                break;
            case M::TYPE_VECTOR4:
            case M::TYPE_QUATERNION:
                reals = 4;
                break;
            // These three are taken as three groups of four floats, so the fourth float of each
            // group gets a slot as well, even where it is only padding.
            case M::TYPE_MATRIX3:
            case M::TYPE_ROTATION:
            case M::TYPE_QSTRANSFORM:
                reals = 12;
                break;
            case M::TYPE_MATRIX4:
            case M::TYPE_TRANSFORM:
                reals = 16;
                break;
            default:
                return; // pointers, arrays, strings, variants: not scalars
            }
            for (int c = 0; c < n; ++c)
            {
                // Every float is a slot of its own, so one change touches one component. In the
                // second element (c = 1) of a 12-float type, component r = 2 lies at (1 * 12 + 2)
                // * 4 = 56 bytes.
                if (reals)
                    for (int r = 0; r < reals; ++r)
                        out.push_back({at + (c * reals + r) * 4, 4, true});
                else if (width > 0)
                    out.push_back({at + c * width, width, false});
            }
        }

        // Storage for the copies. No inner vector is resized once made, so the addresses handed
        // out by place() hold until the graph is destroyed.
        std::deque<std::vector<zvVector4f>> m_blocks;
        // In order of first reach, the object asked for first. finish() goes through it backwards
        // and the destructor forwards.
        std::vector<Object> m_objects;
        // From the address of an original to its copy; load() looks here before it copies.
        std::map<const void*, void*> m_copies;
    };

    // Overwrites one stored value in place. What kind means depends on the slot: its lowest bit
    // matters for floats, its lowest two bits for integers. Any byte is therefore a valid kind.
    void mutate(const Graph::Slot& s, zvUint8 kind, zvUint32 value)
    {
        if (s.m_real)
        {
            // Zeros of both signs, ordinary and huge values, a denormal (1e-40 is below the
            // smallest normal float), both infinities, NaN and two more plain numbers. The index
            // is value % 12, so a value of 9 picks NaN and 11 picks 0.5. Seeds name entries by
            // index, so reordering the list changes what they do.
            const float specials[] = {0.0f,
                                      -0.0f,
                                      1.0f,
                                      -1.0f,
                                      1e30f,
                                      -1e30f,
                                      1e-40f,
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN(),
                                      256.0f,
                                      0.5f};
            float f;
            if (kind % 2)
                f = specials[value % (sizeof(specials) / sizeof(specials[0]))];
            else
                std::memcpy(&f, &value, 4);
            std::memcpy(s.m_at, &f, 4);
            return;
        }
        zvUint64 v;
        switch (kind % 4)
        {
        case 0:
            // The value as given; a narrower slot keeps its low bytes, so 200 fits into one byte
            // and 300 becomes 44.
            v = value;
            break;
        case 1:
            // Small numbers around the ends of short index ranges: value 0 gives -2, value 11
            // gives 9. The subtraction is signed, and the low bytes of the result are -2 at every
            // width.
            v = zvUint64(zvInt64(value % 12) - 2);
            break; // -2 .. 9
        case 2:
            // An eight-byte slot gets the largest signed value for an odd value and the smallest
            // for an even one. Narrower slots keep the low bytes of these, which are all ones or
            // all zeros.
            v = (value & 1) ? ~zvUint64(0) >> 1 : zvUint64(1) << 63;
            break;
        default:
        {
            std::memcpy(&v, s.m_at, zvMin2(s.m_size, 8));
            // Flips a single bit within the slot and leaves the rest of the stored value alone.
            // For a two-byte slot, value 19 flips bit 19 % 16 = 3.
            v ^= zvUint64(1) << (value % zvUint32(8 * s.m_size));
            break;
        }
        }
        std::memcpy(s.m_at, &v, std::size_t(s.m_size)); // little-endian: the low bytes
    }

    /// The original as a loader leaves it in g, with up to 32 changes of (stored scalar, kind, value) from the
    /// input, finished.
    template <class T> T* loadDamaged(zvFuzz::Input& in, const T* original, Graph& g)
    {
        // No declared class is known here, so the original must be of a class that has a table and
        // is listed by loadables().
        const Loadable* l = loadableOf(original, ZV_NULL);
        zvFuzz::require(l != ZV_NULL, "every original has a loader entry");
        // load() returns the start of the object, so T must be a base that lies at offset 0 of
        // every original passed in.
        T* loaded = static_cast<T*>(g.load(original, *l));
        // Taken after loading and before the finish hooks. The changes below overwrite only
        // scalars, so they can't make any of these slots point elsewhere.
        const std::vector<Graph::Slot> slots = g.storedScalars();
        // The first byte gives 0 to 32 changes; 33 wraps to 0. A change takes seven bytes: two for
        // the slot, one for the kind, four for the value. The loop stops early when the input runs
        // out or the object stores no scalar.
        for (int changes = in.u8() % 33; changes > 0 && !in.empty() && !slots.empty(); --changes)
        {
            // The modulo makes every 16-bit number a valid choice. The same slot may be picked
            // again, and the later change then works on the earlier result.
            const Graph::Slot& s = slots[std::size_t(in.u16()) % slots.size()];
            const zvUint8 kind = in.u8();
            mutate(s, kind, in.u32());
        }
        // Comes after the changes, so the hooks read the changed values just as they would read
        // them from a file.
        g.finish();
        // Lives inside g: the caller keeps g alive while using it and doesn't remove a reference.
        return loaded;
    }

    // ---------------------------------------------------------------- queries

    zvVector4f v(float x, float y, float z)
    {
        // The fourth component is always 0. Spheres, whose radius goes there, are built with
        // zvVector4f directly.
        return zvVector4f(x, y, z, 0);
    }

    // Runs the queries and drops their answers, since a damaged shape has no right answer to
    // compare with. The casts to derived types need the tables that Graph::finish() put back.
    void ask(const zvpShape& s)
    {
        zvTransformf turned;
        turned.setIdentity();
        turned.getRotation().setAxisAngle(v(0, 0, 1), 0.5f);
        for (const zvTransformf* t : {&zvTransformf::getIdentity(), static_cast<const zvTransformf*>(&turned)})
        {
            zvAabb box;
            s.getAabb(*t, 0.01f, box);
        }
        // Only shapes that hold children have a container; for the others this part is skipped.
        if (const zvpShapeContainer* c = s.getContainer())
        {
            zvpShapeBufferStorage buffer;
            int n = 0;
            // Stops after 200 keys, because with changed counts the walk from key to key may be
            // very long or never reach the invalid key.
            for (zvpShapeKey k = c->getFirstKey(); k != ZV_INVALID_SHAPE_KEY && n < 200; k = c->getNextKey(k), ++n)
            {
                c->getCollisionFilterInfo(k);
                // The buffer is used again for the next key, so a child built inside it has to be
                // queried before the loop moves on. A null child is skipped.
                if (const zvpShape* child = c->getChildShape(k, buffer))
                {
                    zvAabb childBox;
                    child->getAabb(zvTransformf::getIdentity(), 0.0f, childBox);
                    zvpShapeRayCastOutput out;
                    child->castRay(zvpShapeRayCastInput(), out);
                }
            }
            zvpShapeBufferStorage again;
            // These keys are asked for whether or not the container would list them, so the lookup
            // also meets keys that its own walk never produces. The child isn't used, so null is
            // fine here.
            for (zvpShapeKey k : {zvpShapeKey(0), zvpShapeKey(5), zvpShapeKey(0x10003), zvpShapeKey(0x7FFFFFFF)})
            {
                c->getChildShape(k, again);
                c->getCollisionFilterInfo(k);
            }
        }
        // froms[i] goes with tos[i]: two rays run down y, one runs down z and the last runs
        // aslant. The third passes x = 0.3, y = 0.4, which is inside the first mesh triangle with
        // corners (0,0), (1,0) and (0,1), because 0.3 + 0.4 is less than 1.
        const zvVector4f froms[4] = {v(1.3f, 10, 1.2f), v(3.7f, 10, 3.9f), v(0.3f, 0.4f, 10), v(-1, 3, 2)};
        const zvVector4f tos[4] = {v(1.3f, -10, 1.2f), v(3.7f, -10, 3.9f), v(0.3f, 0.4f, -10), v(12, -1, 2.5f)};
        for (int i = 0; i < 4; ++i)
        {
            zvpShapeRayCastInput in;
            in.m_from = froms[i];
            in.m_to = tos[i];
            zvpShapeRayCastOutput out;
            s.castRay(in, out);
        }
        if (auto* hf = dynamic_cast<const zvpHeightFieldShape*>(&s))
        {
            const zvSphere spheres[2] = {zvSphere(v(1.5f, 1, 2), zvSimdReal(0.5f)),
                                         zvSphere(v(3.2f, 0.5f, 1.1f), zvSimdReal(1.0f))};
            // One result for each sphere, so its length must follow the count of 2 passed below.
            zvVector4f out[2];
            hf->collideSpheres({spheres, 2}, out);
        }
        if (auto* t = dynamic_cast<const zvpBvTreeShape*>(&s))
        {
            // A box that covers part of the originals, so that a tree has both branches to enter
            // and branches to reject.
            zvAabb q;
            q.m_min = v(0.5f, -1, 0.5f);
            q.m_max = v(2.5f, 3, 2.0f);
            zvArray<zvpShapeKey> hits;
            t->queryAabb(q, hits);
            // The same query into a fixed buffer. The 3 passed with it is the room in few, and the
            // two must change together.
            zvpShapeKey few[3];
            t->queryAabbImpl(q, few, 3);
        }
        // What the AI bridge does with a body's shape: one triangle geometry through the display builder.
        if (zvGeometry* g = zvpShapeConverter::convertShapeToGeometry(&s))
        {
            // The conversion hands over a reference along with the geometry, and it is given back
            // here. A null result means there is nothing to release.
            g->removeReference();
        }
    }

    // ---------------------------------------------------------------- originals

    /// One shape of each loadable family, built the ordinary way.
    class Originals
    {
    public:
        Originals()
        {
            // Requested first, before any height field shape is built further down.
            zvpSampledHeightField_AllCasts_registerComponent().request();
            zvpBoxShape* box = new zvpBoxShape(v(1, 2, 3), 0.05f);
            add(box);
            zvpSphereShape* sphere = new zvpSphereShape(0.75f);
            add(sphere);
            add(new zvpCapsuleShape(v(0, 0, 0), v(0, 2, 0), 0.5f));
            add(new zvpCylinderShape(v(0, -1, 0), v(0, 1, 0), 0.75f, 0.05f));
            add(new zvpPlaneShape(v(0, 1, 0), v(0, 0, 0), v(5, 1, 5)));
            add(new zvpConvexTranslateShape(box, v(1, 0, 0)));
            zvQsTransformf scaled;
            scaled.setIdentity();
            scaled.m_translation = v(0, 1, 0);
            scaled.m_scale = v(2, 1, 1);
            add(new zvpConvexTransformShape(box, scaled));
            // The list gets the box and sphere that are also entries of their own. Each selected
            // original is loaded into a fresh graph, so this sharing never crosses from one input
            // to the next.
            const zvpShape* children[2] = {box, sphere};
            zvpListShape* list = new zvpListShape(children, 2);
            add(list);
            const zvVector4f spheres[3] = {zvVector4f(0, 0, 0, 1), zvVector4f(2, 0, 0, 0.5f), zvVector4f(0, 3, 1, 2)};
            add(new zvpMultiSphereShape(spheres, 3));
            zvpTriangleShape* tri = new zvpTriangleShape(0.05f, 0x0123);
            tri->setVertex(0, v(0, 0, 0));
            tri->setVertex(1, v(1, 0, 0));
            tri->setVertex(2, v(0, 1, 0));
            add(tri);

            // Six separate triangles in the plane z = 0, two units apart along x. Triangle i uses
            // vertices 3i to 3i + 2, so triangle 2 has vertices 6, 7 and 8 and starts at x = 4.
            // The material index alternates between 0 and 1.
            zvpSimpleMeshShape* simple = new zvpSimpleMeshShape(0.01f);
            for (int i = 0; i < 6; ++i)
            {
                simple->m_vertices.pushBack(v(2.0f * i, 0, 0));
                simple->m_vertices.pushBack(v(2.0f * i + 1, 0, 0));
                simple->m_vertices.pushBack(v(2.0f * i, 1, 0));
                simple->m_triangles.pushBack({3 * i, 3 * i + 1, 3 * i + 2, zvUint16(i)});
                simple->m_materialIndices.pushBack(zvUint8(i & 1));
            }
            // Needs the finished triangle list, so it follows the loop. The shapes below that are
            // built over this mesh come after it as well.
            simple->initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_CLOCKWISE);
            add(simple);

            zvpConvexPieceStreamData* stream = new zvpConvexPieceStreamData();
            const zvUint32 keys[] = {1, 2};
            const bool all[6] = {true, true, true, true, false, true};
            stream->addConvexPiece(keys, 2, all);
            stream->m_convexPieceSingleTriangles.pushBack(0);
            stream->m_convexPieceSingleTriangles.pushBack(4);
            add(new zvpConvexPieceMeshShape(simple, stream, 0.01f));
            // Drops the local reference only; the piece mesh goes on using the stream through its
            // own. The code object below is handled the same way.
            stream->removeReference();

            zvpTazuCompilerInput input;
            // Built from the mesh as it stands now, so no triangle may be added to simple after
            // this point.
            zvpTazuCode* code = zvpTazuUtility::buildTazuCode(simple->getContainer(), input);
            zvpTazuBvTreeShape* tazu = new zvpTazuBvTreeShape(simple, code);
            add(tazu);
            code->removeReference();
            zvTransformf moved;
            moved.setIdentity();
            moved.setTranslation(v(0, 0, 1));
            add(new zvpTransformShape(simple, moved));

            add(zvDeprecatedTest::makeStorage());
            add(zvDeprecatedTest::makeCompressed());

            // Twenty samples in rows along x, so sample (x, z) is at index z * 5 + x. The heights
            // run from 0 to 2 in steps of 0.5: x = 1, z = 0 gives 7 % 5 = 2 and so 1.0, and x = 1,
            // z = 1 gives 10 % 5 = 0.
            std::vector<zvReal> h;
            for (int z = 0; z < 4; ++z)
                for (int x = 0; x < 5; ++x)
                    h.push_back(zvReal((x * 7 + z * 3) % 5) * 0.5f);
            // The resolutions must match the loops above: 5 * 4 = 20 samples.
            zvpSampledHeightFieldBaseCinfo ci;
            ci.m_xRes = 5;
            ci.m_zRes = 4;
            ci.m_scale = v(1, 2, 1.5f);
            zvpStorageSampledHeightFieldShape* storage =
                new zvpStorageSampledHeightFieldShape(ci, h.data(), int(h.size()));
            // Set before the compressed field and the triangle collection are made from this
            // shape, so that they are built from its final state.
            storage->m_triangleFlip = true;
            storage->buildCoarseMinMaxTree(1);
            add(storage);
            add(new zvpCompressedSampledHeightFieldShape(*storage));
            zvpTriSampledHeightFieldCollection* collection = new zvpTriSampledHeightFieldCollection(storage, 0.1f);
            collection->initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
            collection->setWeldingInfo(0x00010003, 9);
            add(collection);
            add(new zvpTriSampledHeightFieldBvTreeShape(collection));

            // A static compound over the Tazu mesh, a scaled box, the list and a turned sphere, one key disabled.
            // Its own box and sphere: a shape reached both directly and as the list's child would be let go of
            // by the list after the loader has already cleaned it up.
            zvpBoxShape* ownBox = new zvpBoxShape(v(0.5f, 0.25f, 1), 0.02f);
            zvpSphereShape* ownSphere = new zvpSphereShape(0.4f);
            zvpStaticCompoundShape* compound = new zvpStaticCompoundShape();
            // One transform is reused for all four instances, so whatever isn't reset carries over
            // to the next one.
            zvQsTransformf placed;
            placed.setIdentity();
            compound->addInstance(tazu, placed);
            placed.m_translation = v(3, 0, 1);
            placed.m_scale = v(2, 1, 0.5f);
            compound->addInstance(ownBox, placed);
            // Clears the scale given to the box, which would otherwise apply to the list and the
            // sphere too.
            placed.setIdentity();
            placed.m_translation = v(0, 2, 0);
            compound->addInstance(list, placed);
            // Keeps the translation (0, 2, 0) of the list and adds a turn, so the sphere sits at
            // the list's position.
            placed.m_rotation.setAxisAngle(v(0, 1, 0), 0.7f);
            compound->addInstance(ownSphere, placed);
            // Comes after the last addInstance() and before the first shape key is composed.
            compound->bake();
            // Instance 0 is the Tazu mesh, the first one added; its child key 3 is the one turned
            // off.
            compound->setShapeKeyEnabled(compound->composeShapeKey(0, 3), false);
            // These two aren't entries of m_shapes, so nothing else would give back the reference
            // from their construction. The mesh and the list are entries, and the destructor
            // releases them.
            ownBox->removeReference();
            ownSphere->removeReference();
            add(compound);
        }
        // Goes backwards, so shapes built over others are let go of before the shapes they use.
        ~Originals()
        {
            for (auto s = m_shapes.rbegin(); s != m_shapes.rend(); ++s)
                (*s)->removeReference();
        }
        const std::vector<zvpShape*>& shapes() const { return m_shapes; }

    private:
        // Takes over the reference that came with construction.
        void add(zvpShape* s) { m_shapes.push_back(s); }

        // The first input byte is an index into this list, so its order gives saved inputs their
        // meaning. Inserting a shape in the middle would make them select different shapes.
        std::vector<zvpShape*> m_shapes;
    };

    const Originals& originals()
    {
        // Created on first use and never deleted, so the original objects and texts that loaded
        // copies still refer to remain valid up to the end of the process.
        static const Originals* s_originals = new Originals();
        return *s_originals;
    }

    /// Input: the shape, then up to 32 changes of (stored scalar, kind, value).
    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        const std::vector<zvpShape*>& all = originals().shapes();
        // Declared outside ask(), so the loaded shape is cleaned up only after the last query has
        // returned. A new graph for each input keeps one input's changes away from the next.
        Graph g;
        // There are 21 shapes, so a first byte of 21 selects the box again, as 0 does.
        ask(*loadDamaged(in, all[std::size_t(in.u8()) % all.size()], g));
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        const std::size_t n = originals().shapes().size();
        for (std::size_t i = 0; i < n; ++i)
        {
            // Each shape as stored, and with one small count changed.
            out.push_back(zvFuzz::SeedWriter().u8(zvUint8(i)).u8(0).m_bytes);
            // One change of kind 1 with value 11: an integer slot becomes 11 - 2 = 9 and a float
            // slot becomes 0.5. The slot number 7i + 3 varies with the shape, and the modulo in
            // loadDamaged() brings it into range.
            out.push_back(zvFuzz::SeedWriter().u8(zvUint8(i)).u8(1).u16(zvUint16(7 * i + 3)).u8(1).u32(11).m_bytes);
        }
    }
} // namespace

ZV_FUZZ_TARGET(loadedShapes, run, seeds);

// ==================================================================== constraints

namespace
{
    // Gives the callback motor a function to be built with; it leaves the output untouched.
    void noForce(const zvpCallbackConstraintMotor&, const zvpConstraintMotorInput*, zvpConstraintMotorOutput*) {}

    /// One data object of each loadable constraint class, built the ordinary way, motors and curve included.
    class Joints
    {
    public:
        Joints()
        {
            // a and b are the pivots in the first and the second body. step() puts the bodies at y
            // = 0.5 and y = 1.5, so both pivots fall on y = 1 (0.5 + 0.5 and 1.5 - 0.5), and an
            // unchanged joint made from them starts with its pivots together.
            const zvVector4f x = v(1, 0, 0), y = v(0, 1, 0), z = v(0, 0, 1), a = v(0, 0.5f, 0), b = v(0, -0.5f, 0);
            zvpBallAndSocketConstraintData* ball = new zvpBallAndSocketConstraintData;
            ball->setInBodySpace(a, b);
            ball->setSolvingMethod(zvpConstraintAtom::METHOD_STABILIZED);
            add(ball);
            zvpHingeConstraintData* hinge = new zvpHingeConstraintData;
            hinge->setInBodySpace(a, b, z, z);
            add(hinge);
            // This motor serves the limited hinge and the ragdoll's twist, and the spring motor
            // below serves the ragdoll and the linear clearance. They can be released only after
            // the last of these has taken them.
            zvpPositionConstraintMotor* position = new zvpPositionConstraintMotor;
            zvpLimitedHingeConstraintData* limited = new zvpLimitedHingeConstraintData;
            limited->setInBodySpace(a, b, z, z, x, x);
            limited->setMotor(position);
            add(limited);
            zvpVelocityConstraintMotor* velocity = new zvpVelocityConstraintMotor;
            zvpPrismaticConstraintData* prismatic = new zvpPrismaticConstraintData;
            prismatic->setInBodySpace(a, b, y, y, x, x);
            prismatic->setMotor(velocity);
            add(prismatic);
            zvpRagdollConstraintData* ragdoll = new zvpRagdollConstraintData;
            ragdoll->setInBodySpace(a, b, x, x, y, y);
            zvpSpringDamperConstraintMotor* spring = new zvpSpringDamperConstraintMotor(10.0f, 1.0f, 100.0f);
            // The callback's function is not stored: the loaded motor has none, and the solver must cope.
            zvpCallbackConstraintMotor* callback =
                new zvpCallbackConstraintMotor(zvpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_0, &noForce);
            ragdoll->setTwistMotor(position);
            ragdoll->setPlaneMotor(spring);
            ragdoll->setConeMotor(callback);
            add(ragdoll);
            zvpLinearClearanceConstraintData* clearance = new zvpLinearClearanceConstraintData;
            clearance->setInBodySpace(zvpLinearClearanceConstraintData::PRISMATIC, a, b, y, y, x, x);
            clearance->setMotor(spring);
            add(clearance);
            // Gives back the references from construction; from here on the motors are held by the
            // constraint data that use them.
            for (zvpConstraintMotor* m :
                 {static_cast<zvpConstraintMotor*>(position), static_cast<zvpConstraintMotor*>(velocity),
                  static_cast<zvpConstraintMotor*>(spring), static_cast<zvpConstraintMotor*>(callback)})
                m->removeReference();
            zvpStiffSpringConstraintData* stiff = new zvpStiffSpringConstraintData;
            stiff->m_atoms.m_pivots.m_translationA = a;
            stiff->m_atoms.m_pivots.m_translationB = b;
            // The two pivots start at the same point, a distance of 0, which is below this length
            // of 1. The step therefore has something to solve even without any change.
            stiff->m_atoms.m_spring.m_length = 1.0f;
            stiff->m_atoms.m_spring.m_maxLength = 1.5f;
            add(stiff);
            // Only the first body's frame is moved to its pivot. In step() the two frames start at
            // y = 1 and y = 1.5, so both kinds of fixed joint begin half a unit apart.
            zvTransformf frame;
            frame.setIdentity();
            frame.setTranslation(a);
            zvpFixedConstraintData* fixed = new zvpFixedConstraintData;
            fixed->setInBodySpace(frame, zvTransformf::getIdentity());
            add(fixed);
            zvpDeformableFixedConstraintData* deformable = new zvpDeformableFixedConstraintData;
            deformable->setInBodySpace(frame, zvTransformf::getIdentity());
            add(deformable);
            zvpWheelConstraintData* wheel = new zvpWheelConstraintData;
            wheel->setInBodySpace(a, b, x, x, y, y);
            add(wheel);
            zvpPulleyConstraintData* pulley = new zvpPulleyConstraintData;
            pulley->m_atoms.m_translations.m_translationA = a;
            pulley->m_atoms.m_translations.m_translationB = b;
            pulley->m_atoms.m_pulley.m_fixedPivotAinWorld = v(-1, 3, 0);
            pulley->m_atoms.m_pulley.m_fixedPivotBinWorld = v(1, 3, 0);
            // In step() each pivot starts at (0, 1, 0), which is sqrt(1 + 4), about 2.24, from its
            // fixed point. Both sides together make about 4.47, so the rope of 6 starts slack.
            pulley->m_atoms.m_pulley.m_ropeLength = 6.0f;
            pulley->m_atoms.m_pulley.m_leverageOnBodyB = 1.0f;
            add(pulley);
            zvpRackAndPinionConstraintData* rack = new zvpRackAndPinionConstraintData;
            rack->setInBodySpace(a, b, z, x, 0.5f, zvpRackAndPinionConstraintData::TYPE_RACK_AND_PINION);
            add(rack);
            zvpCogWheelConstraintData* cogs = new zvpCogWheelConstraintData;
            cogs->setInBodySpace(a, z, 0.5f, b, z, 0.25f);
            add(cogs);
            zvpPointToPlaneConstraintData* plane = new zvpPointToPlaneConstraintData;
            plane->setInBodySpace(a, b, y);
            add(plane);
            zvpRotationalConstraintData* rotational = new zvpRotationalConstraintData;
            rotational->setInBodySpace(zvQuaternionf::getIdentity(), zvQuaternionf::getIdentity());
            add(rotational);
            zvpHingeLimitsData* hingeLimits = new zvpHingeLimitsData;
            hingeLimits->setInBodySpace(z, z, x, x);
            add(hingeLimits);
            zvpRagdollLimitsData* ragdollLimits = new zvpRagdollLimitsData;
            ragdollLimits->setInBodySpace(x, x, y, y);
            add(ragdollLimits);
            zvpLinearParametricCurve* curve = new zvpLinearParametricCurve;
            // Points on y = x * x / 4: (0, 0), (1, 0.25), (2, 1) and (3, 2.25). The pivot passed
            // to setInWorldSpace() below is the second of them, so it lies on the path.
            for (int i = 0; i < 4; ++i)
                curve->addPoint(v(float(i), 0.25f * float(i * i), 0));
            zvpPointToPathConstraintData* path = new zvpPointToPathConstraintData;
            path->setInWorldSpace(zvTransformf::getIdentity(), zvTransformf::getIdentity(), v(1, 0.25f, 0), curve,
                                  zvTransformf::getIdentity());
            curve->removeReference();
            add(path);
            zvpWheelFrictionConstraintData* friction = new zvpWheelFrictionConstraintData;
            // The axle is filled in before its address goes to the friction data.
            m_axle.m_numWheels = 1;
            m_axle.m_inertia = 1.0f;
            m_axle.m_invInertia = 1.0f;
            m_axle.m_impulseScaling = 1.0f;
            m_axle.m_impulseMax = 100.0f;
            friction->initFrictionAtom(&m_axle, 0.4f);
            add(friction);
        }
        // Releases the constraint data while m_axle still exists, because members are destroyed
        // only after this body.
        ~Joints()
        {
            for (auto j = m_joints.rbegin(); j != m_joints.rend(); ++j)
                (*j)->removeReference();
        }
        const std::vector<zvpConstraintData*>& joints() const { return m_joints; }

    private:
        void add(zvpConstraintData* d) { m_joints.push_back(d); }

        // Indexed by the first input byte of runJoint(), so new joints belong at the end if saved
        // inputs are to keep their meaning.
        std::vector<zvpConstraintData*> m_joints;
        // A member and not a local of the constructor, because the friction data is given its
        // address. The braces set every field that the constructor doesn't fill to zero.
        zvpWheelFrictionConstraintAtom::Axle m_axle = {};
    };

    const Joints& joints()
    {
        // Never deleted, so the axle and any other object that a loaded copy still shares with its
        // original remain valid.
        static const Joints* s_joints = new Joints();
        return *s_joints;
    }

    // Returns a body with one reference, which the caller has to give back. The shape is only
    // passed on, so the caller still releases its own reference to it.
    zvpRigidBody* makeBody(const zvpShape* shape, const zvVector4f& position)
    {
        zvpRigidBodyCinfo c;
        c.m_shape = shape;
        c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
        zvMassProperties mass;
        // The mass properties are those of a box with half extents 0.5 and mass 1, whatever shape
        // is passed. The callers here all use a box of that size; another shape would need its own
        // numbers.
        zvInertiaTensorComputer::computeBoxVolumeMassProperties(v(0.5f, 0.5f, 0.5f), 1.0f, mass);
        c.setMassProperties(mass);
        c.m_position = position;
        return new zvpRigidBody(c);
    }

    /// The loaded data's sizes and runtime, then one step of two bodies it joins.
    void step(zvpConstraintData& data)
    {
        // Starts at zero, so fields that the query leaves alone or adds to have defined values.
        zvpConstraintData::ConstraintInfo info = {};
        data.getConstraintInfo(info);
        // Asks with and without the wish for runtime data, since the answer may take a different
        // path for each.
        for (bool wanted : {true, false})
        {
            zvpConstraintData::RuntimeInfo runtime;
            data.getRuntimeInfo(wanted, runtime);
        }
        // The answer is dropped on purpose of the run: data that calls itself invalid is still
        // offered to the world below.
        data.isValid();

        // A new world for each input, so nothing left by a damaged joint can reach the next run.
        zvpWorldCinfo cinfo;
        zvpWorld* world = new zvpWorld(cinfo, zvpWorld::KIT_VERSION);
        // Registered before any body is added, so that the pairs which the world finds from then
        // on have their agents.
        zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        zvpBoxShape* box = new zvpBoxShape(v(0.5f, 0.5f, 0.5f));
        zvpRigidBody* bodyA = makeBody(box, v(0, 0.5f, 0));
        zvpRigidBody* bodyB = makeBody(box, v(0, 1.5f, 0));
        box->removeReference();
        world->addEntity(bodyA);
        world->addEntity(bodyB);
        zvpConstraintInstance* instance = new zvpConstraintInstance(bodyA, bodyB, &data);
        // Null means the world refused the constraint. Then there is nothing to step or remove,
        // and only the releases below remain.
        if (world->addConstraint(instance) != ZV_NULL)
        {
            world->stepDeltaTime(1.0f / 60.0f);
            // Taken out again before the references go, so the world doesn't hold the instance any
            // longer than this function does.
            world->removeConstraint(instance);
        }
        instance->removeReference();
        bodyA->removeReference();
        bodyB->removeReference();
        // The world and the instance must both be gone before this function returns: data lies in
        // the caller's graph, which is cleaned up next.
        world->removeReference();
    }

    /// Input: the joint, then up to 32 changes of (stored scalar, kind, value).
    void runJoint(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        const std::vector<zvpConstraintData*>& all = joints().joints();
        Graph g;
        // There are 19 joints; byte 18 selects the wheel friction data, and 19 starts again at the
        // ball and socket.
        step(*loadDamaged(in, all[std::size_t(in.u8()) % all.size()], g));
    }

    /// For each of n originals: as stored, with a small count or index pushed out of range, and with a real
    /// made NaN.
    void appendDamagedSeeds(std::size_t n, std::vector<zvFuzz::Bytes>& out)
    {
        // The index is stored in one byte, so n may be at most 256.
        for (std::size_t i = 0; i < n; ++i)
        {
            out.push_back(zvFuzz::SeedWriter().u8(zvUint8(i)).u8(0).m_bytes);
            // Kind 0 stores 200 as it is. In an integer slot that is a large count or index; in a
            // float slot the bits of 200 make a tiny denormal. For i = 2 the slot number is 7.
            out.push_back(zvFuzz::SeedWriter().u8(zvUint8(i)).u8(1).u16(zvUint16(3 * i + 1)).u8(0).u32(200).m_bytes);
            // Kind 1 with value 9 picks NaN for a float slot and gives 9 - 2 = 7 for an integer
            // slot. For i = 2 the slot number is 12.
            out.push_back(zvFuzz::SeedWriter().u8(zvUint8(i)).u8(1).u16(zvUint16(5 * i + 2)).u8(1).u32(9).m_bytes);
        }
    }

    void jointSeeds(std::vector<zvFuzz::Bytes>& out)
    {
        appendDamagedSeeds(joints().joints().size(), out);
    }
} // namespace

ZV_FUZZ_TARGET(loadedConstraints, runJoint, jointSeeds);

// ==================================================================== bodies, phantoms and actions

namespace
{
    /// One object of each kind a saved world holds besides its constraints: bodies of each motion kind with their
    /// materials, the three phantoms, and actions over bodies of their own.
    class WorldObjects
    {
    public:
        WorldObjects()
        {
            zvpBoxShape* box = new zvpBoxShape(v(0.5f, 0.5f, 0.5f));
            const zvpMotion::MotionType motions[] = {
                zvpMotion::MOTION_BOX_INERTIA, zvpMotion::MOTION_SPHERE_INERTIA, zvpMotion::MOTION_THIN_BOX_INERTIA,
                zvpMotion::MOTION_KEYFRAMED,   zvpMotion::MOTION_CHARACTER,      zvpMotion::MOTION_FIXED};
            for (zvpMotion::MotionType type : motions)
            {
                zvpRigidBody* body = makeBody(box, v(0, 1.5f, 0));
                // makeBody() already builds a body with box inertia, so only the other kinds need
                // the switch. The remaining settings follow it and so apply to the final motion.
                if (type != zvpMotion::MOTION_BOX_INERTIA)
                    body->setMotionType(type);
                body->getMaterial().setFriction(0.25f);
                body->getMaterial().setRestitution(0.5f);
                body->setLinearVelocity(v(1, 0, 0));
                add(body);
            }
            zvAabb aabb;
            aabb.m_min = v(-1, 0, -1);
            aabb.m_max = v(1, 2, 1);
            add(new zvpAabbPhantom(aabb));
            zvTransformf at;
            at.setIdentity();
            at.setTranslation(v(0, 1, 0));
            add(new zvpSimpleShapePhantom(box, at));
            add(new zvpCachingShapePhantom(box, at));
            // These two are reached only through the actions and aren't entries themselves. The
            // boxes are one unit high and centred at 1.5 and 3, which leaves a gap of 0.5 between
            // them.
            zvpRigidBody* a = makeBody(box, v(0, 1.5f, 0));
            zvpRigidBody* b = makeBody(box, v(0, 3.0f, 0));
            add(new zvpDashpotAction(a, b));
            add(new zvpSpringAction(a, b));
            add(new zvpMotorAction(a, v(0, 1, 0), 2.0f, 0.5f));
            // The actions keep the bodies they use; only the references from construction are
            // given back here.
            a->removeReference();
            b->removeReference();
            box->removeReference();
        }
        // Goes backwards, so the actions are released before the phantoms and the bodies.
        ~WorldObjects()
        {
            for (auto o = m_objects.rbegin(); o != m_objects.rend(); ++o)
                (*o)->removeReference();
        }
        const std::vector<zvReferencedObject*>& objects() const { return m_objects; }

    private:
        void add(zvReferencedObject* o) { m_objects.push_back(o); }

        // Six bodies, three phantoms and three actions, in that order, chosen by the first input
        // byte: 6 is the box phantom without a shape, 9 the dashpot, and 12 wraps to the first
        // body.
        std::vector<zvReferencedObject*> m_objects;
    };

    const WorldObjects& worldObjects()
    {
        static const WorldObjects* s_objects = new WorldObjects();
        return *s_objects;
    }

    /// Adds the loaded object to a world over a fixed floor, with the bodies an action names, and steps it.
    void stepWith(zvReferencedObject& object)
    {
        zvpWorldCinfo cinfo;
        cinfo.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
        zvpWorld* world = new zvpWorld(cinfo, zvpWorld::KIT_VERSION);
        // As in step(), this comes before the first entity is added.
        zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        zvpBoxShape* floorShape = new zvpBoxShape(v(5, 0.5f, 5));
        zvpRigidBodyCinfo floorInfo;
        floorInfo.m_shape = floorShape;
        // A fixed body takes no part in the motion, so no mass properties are set for it.
        floorInfo.m_motionType = zvpMotion::MOTION_FIXED;
        zvpRigidBody* floor = new zvpRigidBody(floorInfo);
        floorShape->removeReference();
        world->addEntity(floor);

        // Holds only the entities that the world accepted here, so the removal below never names
        // one that was refused.
        std::vector<zvpEntity*> added;
        // After the branches below, a non-null action or phantom means that the world accepted it
        // and that it must be removed again.
        zvpAction* action = ZV_NULL;
        zvpPhantom* phantom = ZV_NULL;
        // The casts read the object's table, so the object must have been through Graph::finish().
        // An object that is none of the three kinds just leaves the world with its floor.
        if (zvpRigidBody* body = dynamic_cast<zvpRigidBody*>(&object))
        {
            if (world->addEntity(body) != ZV_NULL)
                added.push_back(body);
        }
        else if ((phantom = dynamic_cast<zvpPhantom*>(&object)) != ZV_NULL)
        {
            if (world->addPhantom(phantom) == ZV_NULL)
                phantom = ZV_NULL;
        }
        else if ((action = dynamic_cast<zvpAction*>(&object)) != ZV_NULL)
        {
            // The bodies go in before the action that works on them. Null entries are skipped, and
            // so is a body that is already in a world, which also covers the same body being named
            // twice.
            zvArray<zvpEntity*> entities;
            action->getEntities(entities);
            for (zvpEntity* e : entities)
                if (e != ZV_NULL && e->getWorld() == ZV_NULL && world->addEntity(e) != ZV_NULL)
                    added.push_back(e);
            if (world->addAction(action) == ZV_NULL)
                action = ZV_NULL;
        }
        // Three steps, so state written by one step is read again by the next.
        for (int i = 0; i < 3; ++i)
            world->stepDeltaTime(1.0f / 60.0f);
        // The action leaves before the bodies it refers to. After it come the phantom, the bodies
        // in reverse order of adding, and the floor.
        if (action != ZV_NULL)
            world->removeAction(action);
        if (phantom != ZV_NULL)
            world->removePhantom(phantom);
        for (auto e = added.rbegin(); e != added.rend(); ++e)
            world->removeEntity(*e);
        world->removeEntity(floor);
        floor->removeReference();
        // The loaded object belongs to the caller's graph and is not released here. The world has
        // to let go of it before the graph cleans it up.
        world->removeReference();
    }

    /// Input: the object, then up to 32 changes of (stored scalar, kind, value).
    void runWorldObject(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        const std::vector<zvReferencedObject*>& all = worldObjects().objects();
        // Outlives the call to stepWith(), so the cleanup hooks run only when the world is gone.
        Graph g;
        stepWith(*loadDamaged(in, all[std::size_t(in.u8()) % all.size()], g));
    }

    void worldObjectSeeds(std::vector<zvFuzz::Bytes>& out)
    {
        appendDamagedSeeds(worldObjects().objects().size(), out);
    }
} // namespace

ZV_FUZZ_TARGET(loadedWorldObjects, runWorldObject, worldObjectSeeds);
