#pragma once

// Reals as the XML formats store them: decimal text read without regard to
// the process locale, and the six float classes with the texts that stored
// files use for infinities and NaNs (never the C library's "inf"/"nan").

#include <Common/Base/Types/zvBaseTypes.h>

class zvSubString;
class zvStringBuf;

class zvFloatParseUtil
{
public:
    enum FloatClass
    {
        CLASS_NEG_INF = 0,
        CLASS_POS_INF = 1,
        CLASS_NEG_NAN = 2,
        CLASS_POS_NAN = 3,
        /// The indefinite value 0xFFC00000.
        CLASS_IND = 4,
        CLASS_FINITE = 5
    };

    /// Decimal text ("." as the point, optional exponent of any digit count)
    /// or one of the five special texts. The whole span must convert; spans
    /// longer than 64 characters fail. The nearest float is stored.
    static zvResult parse(const zvSubString& str, float& out);

    static FloatClass getFloatClass(float f);
    static FloatClass getDoubleClass(double d);
    /// The value that stands for a class (0.0 for finite).
    static float getSpecialValue(FloatClass c);

    /// Same class and, for finite values, the same value: NaNs of one class
    /// are equal, and 0.0 equals -0.0.
    static bool equals(float a, float b);
    static bool equals(double a, double b);

    /// The special text of the class, or "%g" of a finite value.
    static void calcFloatText(float f, zvStringBuf& out);
    static void calcFloatText(double d, zvStringBuf& out);
    /// The same, then ".0" appended when the text holds no full stop.
    static void calcFloatTextWithPoint(float f, zvStringBuf& out);
    static void calcFloatTextWithPoint(double d, zvStringBuf& out);
};
