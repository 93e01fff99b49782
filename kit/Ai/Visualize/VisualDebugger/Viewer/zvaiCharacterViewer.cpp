/*
 * Shows a world's characters in two ways: the callbacks around the character step send a copy of
 * the step's context to the client, and the world step callback draws lines and arrows. Both
 * character callbacks go through sendStep, told apart by a flag. stepCallback numbers the
 * characters across all behaviours, makes sure m_colors has an entry for that number and only then
 * calls drawCharacter, which relies on it. Circle, path, forward and velocity arrows use
 * m_displayHandler; labels and the angular arc use zvDebugDisplay with its own tag and are left
 * out when that instance is null.
 */
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiCharacterViewer.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Types/Color/zvColor.h>
#include <Common/Visualize/zvDebugDisplay.h>

#include <cmath>

ZVAI_DEFINE_VIEWER(zvaiCharacterViewer, "AI - Characters")

namespace
{
    constexpr float TWO_PI = 6.2831855f;

    // True only for characters constrained in both linear and angular motion. Characters without
    // avoidance properties count as not turning, so they get neither a forward arrow nor an arc.
    bool turns(const zvaiCharacter& c)
    {
        const zvaiAvoidanceProperties* properties = c.getAvoidanceProperties();
        return properties != ZV_NULL && properties->m_movementProperties.m_kinematicConstraintType ==
                                            zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR;
    }

    // Returns p moved by height along up. With up (0, 0, 1) and height 0.1, (1, 2, 0) becomes (1,
    // 2, 0.1), which keeps lines off the ground surface.
    zvVector4f lifted(const zvVector4f& p, const zvVector4f& up, float height)
    {
        zvVector4f out;
        out.setAddMul(p, up, zvSimdReal(height));
        return out;
    }
} // namespace

// The fixed seed makes the colour sequence the same for every viewer created.
zvaiCharacterViewer::zvaiCharacterViewer(const zvArrayBase<zvProcessContext*>& contexts)
    : zvaiViewerBase(contexts), m_random(RANDOM_SEED)
{
}

zvaiCharacterViewer::~zvaiCharacterViewer()
{
    // The worlds hold this object as a listener, so it has to be taken out before its members are
    // destroyed.
    removeFromContextWorlds(this);
    m_colors.clearAndDeallocate();
}

void zvaiCharacterViewer::preCharacterStepCallback(const void* context)
{
    sendStep(context, true);
}

void zvaiCharacterViewer::postCharacterStepCallback(const void* context)
{
    sendStep(context, false);
}

void zvaiCharacterViewer::sendStep(const void* context, bool preStep)
{
    if (context == ZV_NULL)
    {
        return;
    }
    const zvaiWorld::CharacterStepCallbackContext& step =
        *static_cast<const zvaiWorld::CharacterStepCallbackContext*>(context);
    // Sending depends on the stream alone; the velocity switch and the display handler matter only
    // for the arrows further down.
    if (m_outStream != ZV_NULL)
    {
        zvaiWorld::CharacterStepSerializableContext* copy = new zvaiWorld::CharacterStepSerializableContext(step);
        sendObjectToClient(copy);
        // Drops the reference held since creation; whoever still needs the copy must hold one of
        // its own.
        copy->removeReference();
    }
    if (!preStep || !s_showPreStepVelocity || step.m_localSteeringInputs == ZV_NULL || m_displayHandler == ZV_NULL)
    {
        return;
    }
    for (int i = 0; i < step.m_localSteeringInputs->getSize(); ++i)
    {
        const zvaiCharacter* c = (*step.m_localSteeringInputs)[i].m_character;
        if (c != ZV_NULL)
        {
            m_displayHandler->displayArrow(lifted(c->getPosition(), c->getUp(), 0.15f), c->getLinearVelocity(),
                                           PRE_STEP_VELOCITY_COLOR, 0, getProcessTag());
        }
    }
}

void zvaiCharacterViewer::stepCallback(zvaiWorld*, zvUlong value)
{
    const zvArrayBase<zvaiBehavior*>* behaviors = behaviorsOf(value);
    if (behaviors == ZV_NULL || m_displayHandler == ZV_NULL)
    {
        return;
    }
    ZV_TIMER_BEGIN_LIST("LtCharacterViewer", "Stcircle");
    // Counts over all behaviours, while k restarts in each. With behaviours of 2 and 3 characters,
    // the second one's k = 0 has ci = 2. Null characters are counted as well, so they do not shift
    // the colours of those after them.
    int ci = 0;
    for (int bi = 0; bi < behaviors->getSize(); ++bi)
    {
        const zvaiBehavior* behavior = (*behaviors)[bi];
        for (int k = 0; behavior != ZV_NULL && k < behavior->getNumCharacters(); ++k, ++ci)
        {
            // ci rises by one at a time from zero and the array never shrinks, so a single push is
            // enough to make m_colors[ci] valid.
            if (ci >= m_colors.getSize())
            {
                m_colors.pushBack(zvColor::getRandomColor(m_random));
            }
            drawCharacter(*behavior, bi, k, ci);
        }
    }
    ZV_TIMER_END_LIST();
}

// The caller must have checked m_displayHandler and filled m_colors up to ci. bi is the
// behaviour's index, k the character's index within it.
void zvaiCharacterViewer::drawCharacter(const zvaiBehavior& behavior, int bi, int k, int ci)
{
    const zvaiCharacter* character = behavior.getCharacter(k);
    if (character == ZV_NULL)
    {
        return;
    }
    const zvaiCharacter& c = *character;
    const int tag = getProcessTag();
    const zvUint32 color = m_colors[ci];
    const zvVector4f& up = c.getUp();
    const zvVector4f d = lifted(c.getPosition(), up, 0.1f);
    zvVector4f p1, p2;
    // p1 and p2 span the plane across up, in which the radius circle is drawn.
    zvVector4Util::computeUnitPerpendicular(up, p1);
    p2.setCross(up, p1);
    zvDebugDisplay* debugDisplay = zvDebugDisplay::getInstancePtr();
    const int debugTag = zvDebugDisplay::s_debugDisplayProcessTag;

    if (s_showLabels && debugDisplay != ZV_NULL)
    {
        // The behaviour's index may run past the colours made so far when earlier behaviours drive no
        // characters: the character's own colour then.
        const zvUint32 labelColor = bi < m_colors.getSize() ? m_colors[bi] : color;
        // The arrow starts 4 units above the character and runs down by the length of up, so with
        // a unit up it ends 3 units above.
        const zvVector4f e = lifted(c.getPosition(), up, 4.0f);
        zvVector4f down;
        down.setNeg<4>(up);
        debugDisplay->displayArrow(e, down, labelColor, 0, debugTag);
        zvArray<zvVector4f> points;
        behavior.getCurrentPathPoints(k, points);
        zvStringBuf text;
        text.printf(points.getSize() < 2 ? "%d -?-" : "%d", bi);
        // Only the low three bits decide between the two texts: a mask of 8 gives OFF, a mask of 5
        // is printed in hexadecimal.
        if ((c.m_avoidanceEnabledMask & 7) != 0)
        {
            text.appendPrintf("%x : {%d} (%d)", unsigned(c.m_avoidanceEnabledMask), int(c.m_agentPriority),
                              int(c.m_avoidanceType));
        }
        else
        {
            text.appendPrintf("OFF : {%d} (%d)", int(c.m_agentPriority), int(c.m_avoidanceType));
        }
        debugDisplay->display3dText(text.cString(), e, labelColor, 0, debugTag);
        points.clearAndDeallocate();
    }

    if (s_showRadius)
    {
        const zvSimdReal r(c.getRadius());
        zvVector4f previous;
        previous.setAddMul(d, p1, r);
        // With 16 segments each step is 22.5 degrees; at j = 16 the angle is a full turn, which
        // closes the circle at its starting point.
        for (int j = 1; j <= CIRCLE_SEGMENTS; ++j)
        {
            const float t = float(j) * TWO_PI / float(CIRCLE_SEGMENTS);
            zvVector4f offset;
            offset.setMul(p1, zvSimdReal(std::cos(t)));
            offset.addMul(p2, zvSimdReal(std::sin(t)));
            zvVector4f next;
            next.setAddMul(d, offset, r);
            m_displayHandler->displayLine(previous, next, color, 0, tag);
            previous = next;
        }
    }

    const bool turning = turns(c);
    if (s_showForward && turning)
    {
        m_displayHandler->displayArrow(d, c.getForward(), color, 0, tag);
    }
    if (s_showVelocity)
    {
        m_displayHandler->displayArrow(d, c.getLinearVelocity(), VELOCITY_COLOR, 0, tag);
    }
    if (s_showAngularVelocity && turning && debugDisplay != ZV_NULL)
    {
        ZV_TIMER_SPLIT_LIST("StangVelArc");
        drawAngularArc(c, d);
    }

    if (s_showPath)
    {
        ZV_TIMER_SPLIT_LIST("Stpath");
        zvArray<zvVector4f> points;
        behavior.getCurrentPathPoints(k, points);
        // A path needs two points to give a line, and one whose goal has been reached is not
        // drawn.
        if (c.m_state != zvaiCharacter::STATE_GOAL_REACHED && points.getSize() >= 2)
        {
            for (int i = 1; i < points.getSize(); ++i)
            {
                m_displayHandler->displayLine(lifted(points[i - 1], up, 0.1f), lifted(points[i], up, 0.1f), color, 0,
                                              tag);
            }
        }
        points.clearAndDeallocate();
    }
    // Returns to the label that stepCallback opened, so the next character's work is not timed
    // under the path or the arc.
    ZV_TIMER_SPLIT_LIST("Stcircle");
}

// Draws the turn as a chain of chords ending in an arrow. It uses the debug display without a
// check, so the caller must have found it non-null.
void zvaiCharacterViewer::drawAngularArc(const zvaiCharacter& c, const zvVector4f& d)
{
    // The fourth component of the velocity is used as the angular speed; the arc covers a quarter
    // of a time unit at that speed, at most one full turn.
    float a = 0.25f * c.getLinearVelocity().getComponent<3>();
    a = a < TWO_PI ? a : TWO_PI;
    if (!(a > 1.1920929e-07f))
    {
        return;
    }
    // Keeps each step within a sixteenth of a turn. A speed of 4 gives a = 1, and 16 / 6.283 is
    // about 2.55, so n = 3 steps of a third of a radian.
    const int n = int(std::floor(a * 16.0f / TWO_PI)) + 1;
    zvQuaternionf q;
    q.setAxisAngle(c.getUp(), a / float(n));
    const zvSimdReal r2(0.9f * c.getRadius());
    zvVector4f v = c.getForward();
    zvDebugDisplay* debugDisplay = zvDebugDisplay::getInstancePtr();
    const int debugTag = zvDebugDisplay::s_debugDisplayProcessTag;
    for (int j = 1; j <= n; ++j)
    {
        zvVector4f rotated;
        rotated.setRotatedDirQuaternion(q, v);
        const float length2 = rotated.lengthSquared<3>().getReal();
        // Normalising again at each step stops rounding from building up along the chain; a zero
        // vector has no direction and stays zero.
        if (length2 > 0.0f)
        {
            rotated.normalize<3, ZV_ACCURACY_FULL>();
        }
        else
        {
            rotated.setZero();
        }
        zvVector4f from, to;
        from.setAddMul(d, v, r2);
        to.setAddMul(d, rotated, r2);
        if (j < n)
        {
            debugDisplay->displayLine(from, to, VELOCITY_COLOR, 0, debugTag);
        }
        else
        {
            zvVector4f direction;
            direction.setSub(to, from);
            debugDisplay->displayArrow(from, direction, VELOCITY_COLOR, 0, debugTag);
        }
        v = rotated;
    }
}
