#pragma once

#include "dom/fundamentals/EAccumulatorCase.h"
#include "dom/fundamentals/MQScannerTraits.h"

// Collects the text of one scanning operation into the caller's optional
// out-parameter. The out-parameter is set to none (a null string) at once; the
// text is built in it as it is collected; when the accumulator goes out of
// scope a result that stayed empty is turned back into none, unless
// `mKeepEmpty` was set. So an operation that collected nothing leaves its
// caller's out-parameter none.
//
// `mPendingSpace` owes one space, written before the next collected text only
// when something was collected already: runs of white space fold into one
// space that never starts the text.
//
//     QString name;
//     {
//         StAccumulator<char16_t> acc(&name, kAccumulatorCaseUpper);
//         acc.Append(u"td"); acc.Append(u"-X");
//     }                           // name == "TD-X"
template <typename CharT>
class StAccumulator
{
public:
    using Traits = MQScannerTraits<CharT>;
    using String = typename Traits::String;

    explicit StAccumulator(String *outString, EAccumulatorCase accumulatorCase = kAccumulatorCaseAsIs)
        : mOutString(outString),
          mCase(accumulatorCase == kAccumulatorCaseOwn ? kAccumulatorCaseAsIs : accumulatorCase)
    {
        if (mOutString)
            *mOutString = String();
    }
    ~StAccumulator()
    {
        if (mOutString && !mOutString->isNull() && mOutString->isEmpty() && !mKeepEmpty)
            *mOutString = String();
    }
    StAccumulator(const StAccumulator &) = delete;
    StAccumulator &operator=(const StAccumulator &) = delete;

    void Append(const String &string, EAccumulatorCase changeCase = kAccumulatorCaseOwn)
    {
        if (string.isNull())
            return;
        Append(Traits::data(string), Traits::size(string), changeCase);
    }
    void Append(const CharT *characters, qsizetype count, EAccumulatorCase changeCase = kAccumulatorCaseOwn)
    {
        if (!characters || !Ensure())
            return;
        const EAccumulatorCase resolved = ResolveCaseChange(changeCase);
        const qsizetype start = Traits::size(*mOutString);
        Traits::append(*mOutString, characters, count);
        if (resolved != kAccumulatorCaseAsIs && count > 0) {
            // Change the case of the appended tail in place: no extra buffer at all.
            CharT *p = Traits::mutableData(*mOutString) + start;
            for (qsizetype i = 0; i < count; ++i)
                DoCaseChanging(p[i], resolved);
        }
    }
    void Append(CharT character, EAccumulatorCase changeCase = kAccumulatorCaseOwn)
    {
        if (character == 0 || !Ensure())
            return;
        DoCaseChanging(character, ResolveCaseChange(changeCase));
        Traits::append(*mOutString, character);
    }

    // The result becomes the empty string (when there is one); no space is owed.
    void Empty()
    {
        if (mOutString && !mOutString->isNull())
            *mOutString = Traits::emptyString();
        mPendingSpace = false;
    }

    // Makes sure the result exists and writes an owed space; answers whether
    // there is a result (false without an out-parameter).
    bool Ensure()
    {
        if (!mOutString)
            return false;
        if (mOutString->isNull())
            *mOutString = Traits::emptyString();
        if (mPendingSpace) {
            mPendingSpace = false;
            if (!mOutString->isEmpty())
                Traits::append(*mOutString, CharT(' '));
        }
        return true;
    }

    EAccumulatorCase ResolveCaseChange(EAccumulatorCase changeCase) const
    {
        return changeCase == kAccumulatorCaseOwn ? mCase : changeCase;
    }
    static void DoCaseChanging(CharT &character, EAccumulatorCase changeCase)
    {
        if (changeCase == kAccumulatorCaseLower)
            character = MQToLowerASCII(character);
        else if (changeCase == kAccumulatorCaseUpper)
            character = MQToUpperASCII(character);
    }

    // Whether any text has been collected so far.
    bool hasText() const { return mOutString && !mOutString->isEmpty(); }

    String *mOutString;
    bool mPendingSpace = false;
    bool mKeepEmpty = false;
    EAccumulatorCase mCase;
};

extern template class StAccumulator<char16_t>;
extern template class StAccumulator<char>;
