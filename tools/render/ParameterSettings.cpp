/*
 * Turns "--set id=value" text into a checked ParameterSetting, then applies it or describes a
 * parameter's value. parseParameterSetting splits the text at the first '=' and looks the id up
 * among the numParameters ids. It then checks the value by the parameter's kind: a choice takes a
 * choice name or an integer index, a switch takes 0/1/on/off, and any other parameter takes a
 * decimal inside its range. An unknown id gets an error naming close ids.
 */
#include "render/ParameterSettings.h"

namespace
{
// Levenshtein distance kept in one row; diagonal holds the previous row's entry at j-1 before it
// is overwritten. "gain" against "gian" gives 2, since swapping two letters costs two
// substitutions.
int editDistance (const juce::String& a, const juce::String& b)
{
    std::vector<int> row (static_cast<size_t> (b.length() + 1));
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = static_cast<int> (j);

    for (int i = 1; i <= a.length(); ++i)
    {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.length(); ++j)
        {
            const int above = row[static_cast<size_t> (j)];
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[static_cast<size_t> (j)] =
                std::min ({ above + 1, row[static_cast<size_t> (j - 1)] + 1, diagonal + cost });
            diagonal = above;
        }
    }
    return row.back();
}

// Ids that contain the given id, or are contained in it, rank at distance 0. Other ids qualify at
// a distance up to max(2, length/3), so "mx" qualifies up to 2. Only the given id is lowercased
// before the distance is taken.
juce::String closeIds (const juce::String& id)
{
    std::vector<std::pair<int, juce::String>> ranked;
    for (int i = 0; i < numParameters; ++i)
    {
        const juce::String candidate (parameterId (static_cast<Param> (i)));
        const bool related = candidate.contains (id) || id.contains (candidate);
        const int distance = related ? 0 : editDistance (id.toLowerCase(), candidate);
        if (distance <= juce::jmax (2, id.length() / 3))
            ranked.emplace_back (distance, candidate);
    }

    // A stable sort keeps parameter order among equal distances, and at most six names are listed.
    std::stable_sort (ranked.begin(), ranked.end(), [] (auto& a, auto& b) { return a.first < b.first; });
    juce::StringArray names;
    for (size_t i = 0; i < ranked.size() && i < 6; ++i)
        names.add (ranked[i].second);
    return names.joinIntoString (", ");
}

juce::String formatRangeValue (float v)
{
    // Three decimals with trailing zeros and then the point stripped: 0.5 gives "0.500", then
    // "0.5"; 20 gives "20.000", then "20".
    return juce::String (v, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// Exact, case-sensitive match against each parameter id.
std::optional<Param> parameterNamed (const juce::String& id)
{
    for (int i = 0; i < numParameters; ++i)
        if (id == parameterId (static_cast<Param> (i)))
            return static_cast<Param> (i);
    return std::nullopt;
}

bool parseSwitch (const juce::String& text, float& value)
{
    // Trimmed and lowercased, so " On " is accepted.
    const auto t = text.trim().toLowerCase();
    if (t == "1" || t == "on")
        value = 1.0f;
    else if (t == "0" || t == "off")
        value = 0.0f;
    else
        return false;
    return true;
}

bool parseChoice (const juce::AudioParameterChoice& choice, const juce::String& text, float& value)
{
    // A choice name must match exactly, with case.
    if (const int exact = choice.choices.indexOf (text); exact >= 0)
    {
        value = static_cast<float> (exact);
        return true;
    }

    double number = 0.0;
    // Otherwise a whole number inside [0, size) picks the index, so "2", "2.0" and "2e0" all pick
    // choice 2.
    if (parseNumber (text, number) && number == std::floor (number) && number >= 0.0 && number < choice.choices.size())
    {
        value = static_cast<float> (number);
        return true;
    }
    return false;
}
} // namespace

bool parseNumber (const juce::String& text, double& value)
{
    // Decimal only: an optional sign, digits with at most one point, an optional exponent. strtod alone
    // would also take hexadecimal ("0x5"), "infinity" and leading spaces.
    const auto* p = text.toRawUTF8();
    const auto digitsAt = [] (const char*& q)
    {
        const auto* start = q;
        while (*q >= '0' && *q <= '9')
            ++q;
        return q != start;
    };
    if (*p == '+' || *p == '-')
        ++p;
    bool digits = digitsAt (p);
    if (*p == '.')
    {
        ++p;
        // Digits may sit on either side of the point, so ".5" and "5." pass but "." alone does
        // not.
        digits = digitsAt (p) || digits;
    }
    if (! digits)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! digitsAt (p))
            return false;
    }
    if (*p != '\0')
        return false;
    // The checks above have proved that the whole text is decimal, so strtod reads all of it. A
    // magnitude too large to hold, such as "1e999", comes back infinite and is refused.
    value = std::strtod (text.toRawUTF8(), nullptr);
    return std::isfinite (value);
}

std::optional<ParameterSetting> parseParameterSetting (const juce::AudioProcessorValueTreeState& parameters,
                                                       const juce::String& text, juce::String& error)
{
    const int equals = text.indexOfChar ('=');
    // A result of -1 means no '=', and 0 means an empty id as in "=5"; both are refused.
    if (equals <= 0)
    {
        error = "--set takes id=value, not '" + text + "'";
        return std::nullopt;
    }

    const auto id = text.substring (0, equals).trim();
    const auto valueText = text.substring (equals + 1).trim();

    const auto param = parameterNamed (id);
    // The id must be both a known Param and present in the tree state.
    auto* parameter = param.has_value() ? parameters.getParameter (id) : nullptr;
    if (parameter == nullptr)
    {
        const auto close = closeIds (id);
        error = "unknown parameter '" + id + "'" + (close.isNotEmpty() ? "; close ids: " + close : juce::String());
        return std::nullopt;
    }

    float value = 0.0f;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        if (! parseChoice (*choice, valueText, value))
        {
            error = "'" + id + "' takes an index 0 to " + juce::String (choice->choices.size() - 1) + " or one of: \""
                    + choice->choices.joinIntoString ("\", \"") + "\" (got '" + valueText + "')";
            return std::nullopt;
        }
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        if (! parseSwitch (valueText, value))
        {
            error = "'" + id + "' is a switch: give 0/1 or off/on (got '" + valueText + "')";
            return std::nullopt;
        }
    }
    else
    {
        const auto& range = parameter->getNormalisableRange();
        double number = 0.0;
        // Both ends of the range are inclusive, and the value is not snapped to the range's
        // interval.
        if (! parseNumber (valueText, number) || number < range.start || number > range.end)
        {
            error = "value '" + valueText + "' for '" + id + "' is out of range " + formatRangeValue (range.start)
                    + " to " + formatRangeValue (range.end);
            return std::nullopt;
        }
        value = static_cast<float> (number);
    }

    // param holds a value here, because parameter is non-null only when it does.
    return ParameterSetting { *param, value };
}

void applyParameterSetting (const juce::AudioProcessorValueTreeState& parameters, const ParameterSetting& setting)
{
    auto& parameter = *parameters.getParameter (parameterId (setting.parameter));
    // The setting stores a real value, so it is mapped to 0..1 before the write.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (setting.value));
}

juce::String describeParameterValue (const juce::RangedAudioParameter& parameter, float realValue)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices[juce::jlimit (0, choice->choices.size() - 1, juce::roundToInt (realValue))];
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return realValue > 0.5f ? "on" : "off";
    return formatRangeValue (realValue);
}
