/*
 * Holds a levels-and-curves setting, signals its changes and converts it to and from XML text.
 * Changes by text, by default or by assignment all end in set(), which compares first and emits
 * signals only for a real difference. LacDataParameter wraps such a value, records its text as the
 * default in the description and connects to its signals.
 */
#include "plugin/common/filtering/LacDataValue.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "text/Format.h"
#include "xml/XmlDocument.h"
#include "xml/XmlException.h"

#include <cstdlib>
#include <map>
#include <string>

namespace oru::pluginfilter {

using text::FastString;
using Curve = filtering::LevelsAndCurvesData;

namespace {

FastString floatText(float v) { return text::toString(double(v), 0); }

// Numbers are read with a decimal point whatever the user's locale; under one with a decimal
// comma, plain strtod would read "0.5" as 0. The locale object is created once and kept for the
// life of the process.
locale_t cLocale()
{
    static locale_t locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return locale;
}

float readFloat(const FastString& text) { return float(strtod_l(text.c_str(), nullptr, cLocale())); }

// Throwing here leaves fromString before it reaches set(), so incomplete text does not change the
// current value.
float lookup(const std::map<std::string, float>& values, const std::string& name)
{
    auto it = values.find(name);
    if (it == values.end())
        throw xml::XmlException("Missing key'" + name + "'.");
    return it->second;
}

} // namespace

// The base is default-constructed on purpose: a copy takes the data and the default text but none
// of the original's signal connections.
LacDataValue::LacDataValue(const LacDataValue& other)
    : util::ValueBase(), _text(other._text), _defaultText(other._defaultText), _data(other._data)
{
}

void LacDataValue::set(const Curve& curve)
{
    if (!(curve != _data))
        return;
    // Listeners to this signal still see the old data; those of the two signals after the
    // assignment see the new.
    OnBeforeChange.emit();
    _data = curve;
    OnChange.emit();
    OnAfterChange.emit();
}

void LacDataValue::setDefault()
{
    if (_defaultText.empty())
        set(Curve());
    else
        fromString(_defaultText);
}

void LacDataValue::setDefaultText(const FastString& text)
{
    // The first non-empty text wins, and later calls have no effect.
    if (_defaultText.empty())
        _defaultText = text;
}

FastString LacDataValue::toString() const
{
    xml::XmlDocument doc(FastString("Lac_serialization"));
    auto root = doc.root();
    auto key = [&root](const std::string& name, const FastString& value) {
        auto k = root.addChild(FastString("key"));
        k.addAttribute(FastString("name"), FastString(name));
        k.addAttribute(FastString("value"), value);
    };
    key("lowNodeX", floatText(_data.lowNode().x));
    key("lowNodeY", floatText(_data.lowNode().y));
    key("highNodeX", floatText(_data.highNode().x));
    key("highNodeY", floatText(_data.highNode().y));
    key("gamma", floatText(_data.gamma()));
    // The reader relies on this count to know which numbered keys to look up. A curve with two
    // nodes gives ten keys: these six plus an X and a Y for each of nodes 0 and 1.
    key("intNodeCount", FastString::fromInt(int64_t(_data.nodeCount())));
    for (size_t i = 0; i < _data.nodeCount(); ++i) {
        Curve::Point n = _data.getNode(i);
        key("intNodeX" + std::to_string(i), floatText(n.x));
        key("intNodeY" + std::to_string(i), floatText(n.y));
    }
    return root.toString();
}

void LacDataValue::fromString(const FastString& text)
{
    xml::XmlDocument doc = xml::XmlDocument::fromString(text);
    if (doc.empty()) {
        ORU_LOG(debug::LogError, "Invalid XML string passed to LacDataValue::deserialize: %*") % text;
        return;
    }
    // A name that occurs twice keeps its last value. Without an intNodeCount key the count stays 0
    // and the curve gets no nodes.
    std::map<std::string, float> values;
    int count = 0;
    for (auto child = doc.root().firstChild(); child.valid(); ++child) {
        if (child.name() != "key") {
            ORU_ASSERT_MSG(false, "Can not deserialize LAC Data");
            ORU_LOG(debug::LogWarning, "Can not deserialize levels and curves data.");
            continue;
        }
        std::string name = child.requiredAttribute(FastString("name")).value().toStdString();
        FastString value = child.requiredAttribute(FastString("value")).value();
        if (name == "intNodeCount")
            count = std::atoi(value.c_str());
        else
            values[name] = readFloat(value);
    }

    // Built apart from _data and handed over at the end, so listeners get one change for the whole
    // text, not one per node.
    Curve curve;
    float lowX = lookup(values, "lowNodeX");
    float lowY = lookup(values, "lowNodeY");
    curve.setLowNode({lowX, lowY});
    float highX = lookup(values, "highNodeX");
    float highY = lookup(values, "highNodeY");
    curve.setHighNode({highX, highY});
    curve.setGamma(lookup(values, "gamma"));
    curve.clearNodes();
    for (int i = 0; i < count; ++i) {
        // Looked up before the limit is tested, so nodes beyond MAXIMAL_NODECOUNT are dropped but
        // their keys must still be present.
        float y = lookup(values, "intNodeY" + std::to_string(i));
        float x = lookup(values, "intNodeX" + std::to_string(i));
        if (curve.nodeCount() < Curve::MAXIMAL_NODECOUNT)
            curve.addNode({x, y});
    }
    set(curve);
}

// Returns true also when the values were already equal, in which case no signal is emitted.
bool LacDataValue::assign(const util::ValueBase& other)
{
    const auto* val = dynamic_cast<const LacDataValue*>(&other);
    ORU_ASSERT(val);
    if (!val)
        return false;
    set(val->_data);
    return true;
}

LacDataParameter::LacDataParameter(const FastString& name, filtermodule::ParameterControlInfo* controlInfo)
    : ParameterBase(name, controlInfo)
{
    bindValue();
}

LacDataParameter::LacDataParameter(const FastString& name, filtermodule::ParameterDescription description)
    : ParameterBase(name, std::move(description))
{
    bindValue();
}

LacDataParameter::LacDataParameter(const FastString& name, filtermodule::ParameterDescription description,
                                   const LacDataValue& value)
    : ParameterBase(name, std::move(description)), _value(value)
{
    bindValue();
}

// Each constructor calls this once _value exists. The connection has to be made anew for every
// parameter, since a copied value arrives without any.
void LacDataParameter::bindValue()
{
    _description.defaultValueAsString = _value.toString();
    connectValueSignals(_value);
}

// The caller receives a new object with its own copy of the value; its constructor writes the
// default text again from the value at the time of cloning.
LacDataParameter* LacDataParameter::clone() const { return new LacDataParameter(_name, _description, _value); }

} // namespace oru::pluginfilter
