// Starts the kit, builds a box and a sphere and prints the distance between
// their surfaces.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGsk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <xmmintrin.h>

namespace
{
    // Copies the kit's messages to standard error, which leaves standard output to the result
    // line.
    int printReport(const char* text, void*)
    {
        std::fputs(text, stderr);
        return 0;
    }
} // namespace

// The exit code is 0 when a distance was found or help was shown, 1 when the kit did not start or
// the query failed, and 2 for a bad argument.
int main(int argc, char** argv)
{
    const char* const usage = "Usage: zvConsumer [options]\n"
                              "\n"
                              "Starts the kit, builds a box of half extents 1 at the origin and a sphere of radius\n"
                              "0.5 at (3, 2, 0) and measures the distance between their surfaces. It reads no keys.\n"
                              "\n"
                              "Options:\n"
                              "  -h, --help          show this text and exit\n"
                              "\n"
                              "Output, on standard output: \"closest distance: D\"; it writes no files.\n";
    // Only the first argument is looked at, and whatever it is, the program ends here without
    // starting the kit.
    if (argc > 1)
    {
        const std::string option = argv[1];
        if (option == "-h" || option == "--help")
        {
            std::fputs(usage, stdout);
            return 0;
        }
        // strstr points at "Options:" inside the usage text, so only the part from there on
        // follows the message.
        std::fprintf(stderr, "zvConsumer: %s %s\n%s",
                     option.rfind("-", 0) == 0 ? "unknown option" : "unexpected argument", option.c_str(),
                     std::strstr(usage, "Options:"));
        return 2;
    }
    // The kit's arithmetic expects flush-to-zero and denormals-are-zero.
    _mm_setcsr(_mm_getcsr() | 0x8040);

    zvDefaultMemorySystem memorySystem;
    zvMemorySystem::replaceInstance(&memorySystem);
    zvMemoryRouter* router = memorySystem.mainInit(0);
    zvModuleRegistration::registerModule();
    if (router == ZV_NULL || zvBaseSystem::init(router, printReport) != ZV_SUCCESS)
    {
        std::fputs("the kit did not start\n", stderr);
        return 1;
    }

    // A 2 x 2 x 2 box at the origin and a sphere of radius 0.5 centred at (3, 2, 0).
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(1, 1, 1, 0));
    // Both shapes start with one reference, held by this function and given back below.
    zvpSphereShape* sphere = new zvpSphereShape(0.5f);
    zvTransformf boxToWorld;
    boxToWorld.setIdentity();
    // The sphere's place in the box's own frame. It equals the world position only because
    // boxToWorld is the identity.
    zvTransformf sphereInBox;
    sphereInBox.setIdentity();
    sphereInBox.setTranslation(zvVector4f(3, 2, 0, 0));

    zvpGskCache cache;
    // The cache is set up for this pair and this transform, so it must come before the query that
    // reads it.
    cache.init(box, sphere, sphereInBox);
    const zvpGsk::GetClosesetPointInput input = {&sphereInBox, &boxToWorld, box, sphere, ZV_REAL_MAX};
    zvVector4f normal, point;
    const zvResult found = zvpGsk::getClosestPointUsingCache(input, cache, normal, point);
    if (found == ZV_SUCCESS)
    {
        // The fourth component of normal carries the distance. By geometry, the box point nearest
        // to (3, 2, 0) is (1, 1, 0); the offset (2, 1, 0) is 2.2361 long, and less the radius 0.5
        // that leaves 1.7361.
        std::printf("closest distance: %.4f\n", normal.getComponent<3>());
    }

    // The shapes are released while the kit still runs, then the base system quits, and the memory
    // system under it goes last.
    sphere->removeReference();
    box->removeReference();
    zvBaseSystem::quit();
    memorySystem.mainQuit(0);
    zvMemorySystem::replaceInstance(ZV_NULL);
    // found outlives the shutdown as a plain result, so the exit code can still tell whether the
    // query succeeded.
    return found == ZV_SUCCESS ? 0 : 1;
}
