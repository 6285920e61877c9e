// Value elements of the Barn document: flags, numbers, texts and the two
// built-in lists. Every scalar element goes through ValueRawString, so one
// piece of code decides how a value rack is written, found and consumed.

#include "core/LwBarnXml.h"
#include "core/LwError.h"
#include "core/TextUtilities.h"

namespace {

// Reads or writes one number through its text form: write mode stores
// toText(value); read mode sets value = fromText(text) for a found rack and
// value = defaultValue for a missing one.
template <class T, class ToText, class FromText>
bool ValueNumber(LwBarnXml& doc, const std::string& name, T& value, T defaultValue, ToText toText,
                 FromText fromText)
{
    std::string text;
    if (doc.IsWriteMode()) {
        text = toText(value);
        // Writing ignores the default, so the text is passed as both value and default.
        // ValueRawString then returns true.
        return doc.ValueRawString(name, text, text);
    }
    // In read mode a missing rack applies the default and returns false. A found rack is already
    // consumed here, before the text is converted.
    if (!doc.ValueRawString(name, text, std::string())) {
        value = defaultValue;
        return false;
    }
    // The reader's result is cast to T. For example, ValueInt and ValueLong both read through
    // StringToInt and narrow or widen its result here.
    value = static_cast<T>(fromText(text));
    return true;
}

}  // namespace

// In write mode OpenRack appends a new child and makes it current, so the value lands on that new
// rack. CloseRack then makes the parent current again. The text is stored exactly as given,
// without escaping.
bool LwBarnXml::ValueRawString(const std::string& name, std::string& value, const std::string& defaultValue)
{
    if (writeMode_) {
        OpenRack(name);
        current_->SetValueText(value);
        CloseRack();
        return true;
    }
    if (!OpenRack(name)) {
        value = defaultValue;
        return false;
    }
    // The value must be taken before CloseRack, which removes the rack from the tree. A later call
    // with the same name then finds the next rack of that name.
    value = CurrentValueText();
    CloseRack();
    return true;
}

bool LwBarnXml::ValueString(const std::string& name, std::string& value, const std::string& defaultValue)
{
    if (writeMode_) {
        // ValueRawString stores text as it is, so escaping happens here: "a<b" is stored as
        // "a&lt;b".
        std::string escaped = EscapeString(value);
        return ValueRawString(name, escaped, escaped);
    }
    std::string text;
    if (!ValueRawString(name, text, std::string())) {
        value = defaultValue;
        return false;
    }
    value = UnescapeString(std::move(text));
    return true;
}

bool LwBarnXml::ValueBool(const std::string& name, bool& value, bool defaultValue)
{
    if (writeMode_) {
        std::string text = value ? "true" : "false";
        return ValueRawString(name, text, text);
    }
    std::string text;
    if (!ValueRawString(name, text, std::string()))
        return false;  // flag kept as it was
    if (text == "true") {
        value = true;
        return true;
    }
    if (text == "false") {
        value = false;
        return true;
    }
    // The comparison is exact, so "TRUE" or " true" falls through to here. The rack is consumed,
    // the default is applied and false is returned.
    value = defaultValue;
    return false;
}

bool LwBarnXml::ValueFlag(const std::string& name, bool& value, const std::function<std::string()>& where)
{
    // The flag is passed as its own default because ValueBool ignores the default when writing.
    if (writeMode_)
        return ValueBool(name, value, value);
    std::string text;
    if (!ValueRawString(name, text, std::string()))
        return false;
    // The six C whitespace characters are trimmed from both ends. For " true\n", begin is 1 and
    // the last non-blank is at 4, so the length is 4+1-1=4 and the word is "true". An all-blank
    // text gives an empty word, which is refused.
    const char* const blanks = " \t\n\v\f\r";
    const std::size_t begin = text.find_first_not_of(blanks);
    const std::string word = begin == std::string::npos
                                 ? std::string()
                                 : text.substr(begin, text.find_last_not_of(blanks) + 1 - begin);
    if (word == "true" || word == "false") {
        value = word == "true";
        return true;
    }
    // The message quotes the untrimmed text, and where() is called only on this refusal.
    const LwError error(where() + ": \"" + text + "\" is neither true nor false");
    // With a source file name, the error passes through NamingFile before it is thrown. Either way
    // the rack has already been consumed.
    throw SourceFileName().empty() ? error : NamingFile(error, SourceFileName());
}

bool LwBarnXml::ValueInt(const std::string& name, int& value, int defaultValue)
{
    return ValueNumber(
        *this, name, value, defaultValue, [](int v) { return IntToString(v); },
        [](const std::string& t) { return StringToInt(t); });
}

bool LwBarnXml::ValueLong(const std::string& name, LwLong& value, LwLong defaultValue)
{
    return ValueNumber(
        *this, name, value, defaultValue, [](LwLong v) { return LongToString(v); },
        [](const std::string& t) { return StringToInt(t); });
}

bool LwBarnXml::ValueFloat(const std::string& name, float& value, float defaultValue)
{
    return ValueNumber(
        *this, name, value, defaultValue, [](float v) { return FloatToString(v); },
        [](const std::string& t) { return StringToFloat(t); });
}

bool LwBarnXml::ValueDouble(const std::string& name, double& value, double defaultValue)
{
    return ValueNumber(
        *this, name, value, defaultValue, [](double v) { return DoubleToString(v); },
        [](const std::string& t) { return StringToDouble(t); });
}

bool LwBarnXml::ValueLDouble(const std::string& name, LDouble& value, LDouble defaultValue)
{
    return ValueNumber(
        *this, name, value, defaultValue, [](LDouble v) { return LDoubleToString(v); },
        [](const std::string& t) { return StringToLDouble(t); });
}

namespace {

using NumberReader = bool (*)(const std::string&, double&, std::string&);

// ValueFiniteNumber and ValueWholeNumber, by the reader of the text.
bool ValueCheckedNumber(LwBarnXml& doc, const std::string& name, LDouble& value, LDouble defaultValue,
                        const std::function<std::string()>& where, NumberReader read)
{
    // Checked numbers are written through ValueLDouble, so they are stored like any LDouble.
    if (doc.IsWriteMode())
        return doc.ValueLDouble(name, value, defaultValue);
    std::string text;
    if (!doc.ValueRawString(name, text, std::string())) {
        value = defaultValue;
        return false;
    }
    double number = 0;
    std::string refusal;
    // The reader works on a double and supplies the refusal text itself. That text gets where()
    // and ": " put in front of it.
    if (!read(text, number, refusal)) {
        const LwError error(where() + ": " + refusal);
        throw doc.SourceFileName().empty() ? error : NamingFile(error, doc.SourceFileName());
    }
    value = static_cast<LDouble>(number);
    return true;
}

}  // namespace

bool LwBarnXml::ValueFiniteNumber(const std::string& name, LDouble& value, LDouble defaultValue,
                                  const std::function<std::string()>& where)
{
    return ValueCheckedNumber(*this, name, value, defaultValue, where, ReadFiniteNumber);
}

bool LwBarnXml::ValueWholeNumber(const std::string& name, LDouble& value, LDouble defaultValue,
                                 const std::function<std::string()>& where)
{
    return ValueCheckedNumber(*this, name, value, defaultValue, where, ReadWholeNumber);
}

bool LwBarnXml::ValueVectorDouble(const std::string& name, std::vector<double>& list)
{
    // In either mode, a missing list rack returns false before the list is touched.
    if (!OpenRack(name))
        return false;
    std::string text;
    if (writeMode_) {
        for (double v : list) {
            // Each number is formatted as LDouble text and stored as one "i" item through
            // ValueString.
            text = LDoubleToString(static_cast<LDouble>(v));
            ValueString("i", text, text);
        }
    } else {
        list.clear();
        // Each successful ValueString consumes one "i" item, so the items come in document order.
        // The loop stops when none is left.
        while (ValueString("i", text, std::string()))
            list.push_back(static_cast<double>(StringToLDouble(text)));
    }
    // The name check throws if the current rack is not the list rack.
    CloseRack(name);
    return true;
}

bool LwBarnXml::ValueVectorString(const std::string& name, std::vector<std::string>& list)
{
    if (!OpenRack(name))
        return false;
    std::string text;
    if (writeMode_) {
        for (const std::string& entry : list) {
            // Entries are escaped here and again inside ValueString, so "a&b" is stored as
            // "a&amp;amp;b".
            text = EscapeString(entry);
            ValueString("r", text, text);
        }
    } else {
        // The list ends at the first missing item; every stored entry is data,
        // whatever its text.
        list.clear();
        while (ValueString("r", text, std::string()))
            list.push_back(UnescapeString(text));
    }
    // Unlike ValueVectorDouble, this close is made without the name check.
    CloseRack();
    return true;
}
