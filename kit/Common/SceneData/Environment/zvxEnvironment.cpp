/*
 * Stores named text variables and converts them to and from one line of text. parse feeds one
 * character at a time through a table that maps a state and a character class to the next state
 * and an action, and it calls setValue as soon as a pair is complete, so pairs ahead of a syntax
 * error stay applied. toText chooses its quotes by the same blank and separator rules, so a change
 * on one side has to be matched on the other.
 */
#include <Common/SceneData/Environment/zvxEnvironment.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/SceneData/Attributes/zvxAttribute.h>

namespace
{
    // Every byte not above 0x20 as a signed byte is a blank: controls, the space and 0x80..0xFF.
    bool isBlank(char c)
    {
        // The cast gives the same answer whether plain char is signed or not: byte 0xE9 becomes
        // -23 and counts as a blank, so outside quotes it ends a name or value.
        return zvInt8(c) <= 0x20;
    }

    bool needsQuotes(const char* s)
    {
        for (; *s != 0; ++s)
        {
            if (isBlank(*s) || *s == '=' || *s == ';')
                return true;
        }
        return false;
    }

    bool holdsQuote(const char* s)
    {
        return s != ZV_NULL && zvString::strChr(s, '"') != ZV_NULL;
    }

    // The order is the column order of s_table. CLASS_END marks the end of the text and comes from
    // parse, not from classify.
    enum CharClass
    {
        CLASS_BLANK,
        CLASS_QUOTE,
        CLASS_EQUALS,
        CLASS_SEMICOLON,
        CLASS_OTHER,
        CLASS_END,
        NUM_CLASSES
    };

    // The order is the row order of s_table. STATE_DONE has no row, so it must stay the last one
    // before NUM_STATES.
    enum State
    {
        STATE_START,
        STATE_NAME,
        STATE_QUOTED_NAME,
        STATE_AFTER_NAME,
        STATE_AFTER_EQUALS,
        STATE_VALUE,
        STATE_QUOTED_VALUE,
        STATE_AFTER_VALUE,
        STATE_DONE,
        NUM_STATES
    };

    enum Action
    {
        ACTION_ERROR,
        ACTION_SKIP,
        ACTION_ADD_NAME,
        ACTION_ADD_VALUE,
        ACTION_SET,
        ACTION_REMOVE,
        ACTION_STOP
    };

    struct Transition
    {
        zvUint8 m_next;
        zvUint8 m_action;
    };

    // parse returns on ACTION_ERROR before it stores the next state, so the STATE_DONE given here
    // is not used.
    constexpr Transition E = {STATE_DONE, ACTION_ERROR};
    constexpr Transition T(State next, Action action)
    {
        return {zvUint8(next), zvUint8(action)};
    }

    // Columns: blank, quote, equals, semicolon, other, end.
    constexpr Transition s_table[NUM_STATES - 1][NUM_CLASSES] = {
        {T(STATE_START, ACTION_SKIP), T(STATE_QUOTED_NAME, ACTION_SKIP), E, T(STATE_START, ACTION_SKIP),
         T(STATE_NAME, ACTION_ADD_NAME), T(STATE_DONE, ACTION_STOP)},
        {T(STATE_AFTER_NAME, ACTION_SKIP), E, T(STATE_AFTER_EQUALS, ACTION_SKIP), E, T(STATE_NAME, ACTION_ADD_NAME), E},
        {T(STATE_QUOTED_NAME, ACTION_ADD_NAME), T(STATE_AFTER_NAME, ACTION_SKIP), T(STATE_QUOTED_NAME, ACTION_ADD_NAME),
         T(STATE_QUOTED_NAME, ACTION_ADD_NAME), T(STATE_QUOTED_NAME, ACTION_ADD_NAME), E},
        {T(STATE_AFTER_NAME, ACTION_SKIP), E, T(STATE_AFTER_EQUALS, ACTION_SKIP), E, E, E},
        {T(STATE_AFTER_EQUALS, ACTION_SKIP), T(STATE_QUOTED_VALUE, ACTION_SKIP), E, T(STATE_START, ACTION_REMOVE),
         T(STATE_VALUE, ACTION_ADD_VALUE), T(STATE_DONE, ACTION_REMOVE)},
        {T(STATE_AFTER_VALUE, ACTION_SET), E, E, T(STATE_START, ACTION_SET), T(STATE_VALUE, ACTION_ADD_VALUE),
         T(STATE_DONE, ACTION_SET)},
        {T(STATE_QUOTED_VALUE, ACTION_ADD_VALUE), T(STATE_AFTER_VALUE, ACTION_SET),
         T(STATE_QUOTED_VALUE, ACTION_ADD_VALUE), T(STATE_QUOTED_VALUE, ACTION_ADD_VALUE),
         T(STATE_QUOTED_VALUE, ACTION_ADD_VALUE), E},
        {T(STATE_AFTER_VALUE, ACTION_SKIP), E, E, T(STATE_START, ACTION_SKIP), E, T(STATE_DONE, ACTION_STOP)},
    };

    CharClass classify(char c)
    {
        if (isBlank(c))
            return CLASS_BLANK;
        switch (c)
        {
        case '"':
            return CLASS_QUOTE;
        case '=':
            return CLASS_EQUALS;
        case ';':
            return CLASS_SEMICOLON;
        default:
            return CLASS_OTHER;
        }
    }
} // namespace

zvxEnvironment::~zvxEnvironment()
{
    clear();
}

int zvxEnvironment::indexOf(const char* name) const
{
    for (int i = 0; i < m_variables.getSize(); ++i)
    {
        if (zvxNamesMatch(m_variables[i].m_name, name))
            return i;
    }
    return -1;
}

const char* zvxEnvironment::getValue(const char* name) const
{
    const int i = indexOf(name);
    // The pointer is lent by the stored variable and lasts until that variable is changed or
    // removed.
    return i < 0 ? ZV_NULL : m_variables[i].m_value.cString();
}

zvResult zvxEnvironment::setValue(const char* name, const char* value)
{
    const int i = indexOf(name);
    if (value == ZV_NULL)
    {
        if (i < 0)
            return ZV_FAILURE;
        m_variables.removeAt(i);
        return ZV_SUCCESS;
    }
    if (i < 0)
    {
        m_variables.pushBack(Variable());
        Variable& v = m_variables[m_variables.getSize() - 1];
        v.m_name = name;
        v.m_value = value;
        return ZV_SUCCESS;
    }
    m_variables[i].m_value = value;
    return ZV_SUCCESS;
}

void zvxEnvironment::clear()
{
    for (int i = m_variables.getSize() - 1; i >= 0; --i)
    {
        m_variables[i].m_value = ZV_NULL;
        m_variables[i].m_name = ZV_NULL;
    }
    m_variables.clear();
}

zvResult zvxEnvironment::parse(const char* text)
{
    // Null text counts as empty: the start state meets the end at once, which stops with success
    // and changes nothing.
    const int length = text == ZV_NULL ? 0 : zvString::strLen(text);
    zvStringBuf name;
    zvStringBuf value;
    int state = STATE_START;
    int pos = 0;
    // For a=1; b=; c="x y" the loop sets a at the first semicolon, removes b at the second and
    // sets c at the closing quote. For a=1 b=2 the blank sets a, then the letter b is an error, as
    // a semicolon must come first.
    while (state != STATE_DONE)
    {
        // The end is a character class too, so a last pair without a semicolon is still applied,
        // while an open quote or a bare name fails.
        const CharClass cls = pos >= length ? CLASS_END : classify(text[pos]);
        const Transition t = s_table[state][cls];
        switch (t.m_action)
        {
        case ACTION_ERROR:
            ZV_WARN(0xABBA7881, "Error parsing environment string: '" << (text != ZV_NULL ? text : "") << "'");
            return ZV_FAILURE;
        case ACTION_SKIP:
            ++pos;
            break;
        case ACTION_ADD_NAME:
            name.appendCount(text + pos, 1);
            ++pos;
            break;
        case ACTION_ADD_VALUE:
            value.appendCount(text + pos, 1);
            ++pos;
            break;
        case ACTION_SET:
        case ACTION_REMOVE:
            // The result is not looked at, so removing a variable that does not exist is no error
            // here. Both buffers are then emptied for the next pair.
            setValue(name, t.m_action == ACTION_SET ? value.cString() : ZV_NULL);
            name.clear();
            value.clear();
            ++pos;
            break;
        default:
            break;
        }
        state = t.m_next;
    }
    return ZV_SUCCESS;
}

void zvxEnvironment::toText(zvStringBuf& out) const
{
    // With a holding x y and b holding an empty text, the result is a="x y"; b="".
    out.clear();
    for (int i = 0; i < m_variables.getSize(); ++i)
    {
        const char* name = m_variables[i].m_name.cString();
        const char* value = m_variables[i].m_value.cString();
        name = name != ZV_NULL ? name : "";
        value = value != ZV_NULL ? value : "";
        if (holdsQuote(name) || holdsQuote(value))
            ZV_WARN(0xABBA7882, "Environment variable '" << name << "' holds a double quote and cannot be read back");
        const char* nameQuote = name[0] == 0 || needsQuotes(name) ? "\"" : "";
        // Empty texts are quoted: name= alone reads back as a removal, =value as an error.
        const char* valueQuote = value[0] == 0 || needsQuotes(value) ? "\"" : "";
        // The blank after the semicolon is skipped by parse in its start state.
        if (i > 0)
            out.append("; ");
        out.appendPrintf("%s%s%s=%s%s%s", nameQuote, name, nameQuote, valueQuote, value, valueQuote);
    }
}
