/*
 * Checks the undo command for a parameter change: old and new value as text, merging, undo and
 * redo, and the XML form. The helper change applies the new value first and then builds the
 * command, as the command comes after the change in real use too. A command holds its module's
 * parameter model weakly and does nothing once that is gone. In XML the module is written as its
 * index in the context's list, so reading needs a context with the same modules in the same order.
 */
#include "filtermodule/ParameterCommand.h"

#include "filtermodule/FilterModuleSerializationContext.h"
#include "filtermodule/ParameterText.h"
#include "filtermodule/TestModuleMaker.h"
#include "util/AssertionRecorder.h"
#include "undo/CommandFactory.h"
#include "xml/XmlException.h"

#include <gtest/gtest.h>

#include <string>

namespace parameter_command_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::filtermodule;
using oru::test::makeTestModule;
using text::FastString;

namespace {

std::string str(const FastString& s)
{
    return std::string(s.c_str());
}

// The raw pointer is good only while the owner is alive; the weak pointer is there to tell.
struct Step
{
    ParameterBase* parameter;
    util::WeakPtr<ParameterModel> owner;
};

Step find(const FilterModulePtr& module, const char* name)
{
    Step s{nullptr, {}};
    s.parameter = findModuleParameter(module, FastString(name), &s.owner);
    return s;
}

// Changes the value and makes the command the undo adapter would make.
util::ParameterCommand change(const FilterModulePtr& module, const char* name, const char* value)
{
    Step s = find(module, name);
    // The old text must be read before the set below overwrites it. The new value is not passed
    // on: the command is built after the change and finds it in the parameter.
    const FastString old = parameterValueText(*s.parameter);
    setParameterValueText(*s.parameter, FastString(value));
    return util::ParameterCommand(s.parameter, s.owner, old, FastString("GAIN"));
}

TEST(ParameterCommand, UndoRedoAndMerge)
{
    auto m = makeTestModule("bw");
    auto first = change(m, "gain", "1.25");
    auto second = change(m, "gain", "1.75");
    EXPECT_EQ(str(first.oldValue()), "1");
    EXPECT_TRUE(first.canMerge(second));
    // First went from 1 to 1.25 and second from 1.25 to 1.75; merged, first covers 1 to 1.75 and
    // undoes both in one step.
    first.mergeWith(second);
    EXPECT_EQ(str(first.oldValue()), "1");
    EXPECT_EQ(str(first.newValue()), "1.75");
    EXPECT_FALSE(first.isNoOp());

    first.undo();
    EXPECT_EQ(str(parameterValueText(*find(m, "gain").parameter)), "1");
    first.redo();
    EXPECT_EQ(str(parameterValueText(*find(m, "gain").parameter)), "1.75");

    auto other = change(m, "mode", "1");
    EXPECT_FALSE(first.canMerge(other));
    // The mode is already 1 from the line before, so old and new text are equal.
    auto same = change(m, "mode", "1");
    EXPECT_TRUE(same.isNoOp());
}

TEST(ParameterCommand, DoesNothingOnceTheModuleIsGone)
{
    auto m = makeTestModule("bw");
    auto command = change(m, "gain", "1.5");
    // Drops the test's only strong reference. The calls below must not touch the parameter that
    // went with the module.
    m.reset();
    EXPECT_EQ(command.parameter(), nullptr);
    command.undo();
    command.redo();
}

TEST(ParameterCommand, XmlFormThroughTheModuleContext)
{
    auto a = makeTestModule("bw"), b = makeTestModule("grain");
    FilterModuleSerializationContext context(FilterModuleList{a, b});
    undo::CommandFactory factory;
    // Uses the second module, so the index written is 1 and can't be mistaken for a default of 0.
    auto command = change(b, "gain", "0.5");

    xml::XmlDocument doc(FastString("command"));
    command.serialize(doc.root(), context, factory);
    EXPECT_EQ(str(doc.root().attribute(FastString("filterId")).value()), "1");
    EXPECT_EQ(str(doc.root().attribute(FastString("oldValue")).value()), "1");

    util::ParameterCommand back;
    back.deserialize(doc.root(), context, factory);
    // Reading finds the live parameter in the module again, so undo on the restored command acts
    // on the same object.
    EXPECT_EQ(back.parameter(), find(b, "gain").parameter);
    EXPECT_EQ(str(back.newValue()), "0.5");
    back.undo();
    EXPECT_EQ(str(parameterValueText(*find(b, "gain").parameter)), "1");

    // A parameter the module does not have: undo and redo do nothing.
    doc.root().attribute(FastString("name")).setValue(FastString("gone"));
    util::ParameterCommand missing;
    missing.deserialize(doc.root(), context, factory);
    EXPECT_EQ(missing.parameter(), nullptr);
    missing.redo();
}

TEST(ParameterCommand, BadXmlIsAnError)
{
    auto a = makeTestModule("bw");
    FilterModuleSerializationContext context(FilterModuleList{a});
    undo::CommandFactory factory;
    // With one module only index 0 is valid. The ids try one past the end, a negative one and the
    // largest 32-bit int.
    for (const char* id : {"1", "-1", "2147483647"}) {
        SCOPED_TRACE(id);
        xml::XmlDocument doc = xml::XmlDocument::fromString(FastString(
            (std::string("<command name=\"gain\" value=\"1\" oldValue=\"0\" filterId=\"") + id + "\"/>")
                .c_str()));
        util::ParameterCommand c;
        EXPECT_THROW(c.deserialize(doc.root(), context, factory), xml::XmlException);
    }
    // The filter id is valid here, so the missing old value alone causes the error.
    xml::XmlDocument noOld =
        xml::XmlDocument::fromString(FastString("<command name=\"gain\" value=\"1\" filterId=\"0\"/>"));
    util::ParameterCommand c;
    EXPECT_THROW(c.deserialize(noOld.root(), context, factory), xml::XmlException);

    // The base context knows no modules, so there is no index to write.
    util::SerializationContext plain;
    xml::XmlDocument doc(FastString("command"));
    auto command = change(a, "gain", "0.5");
    EXPECT_THROW(command.serialize(doc.root(), plain, factory), xml::XmlException);
}

TEST(FilterModuleSerializationContext, NumbersModulesAndTheirParts)
{
    auto a = makeTestModule("bw"), b = makeTestModule("grain");
    FilterModuleSerializationContext context(FilterModuleList{a, b});
    EXPECT_EQ(context.idFromParam(find(b, "mode").parameter), 1);
    EXPECT_EQ(context.idFromParam(find(a, "hidden").parameter), 0);
    EXPECT_EQ(context.idFromControlPoints(moduleControlPoints(b)), 1);
    EXPECT_EQ(context.moduleFromId(0), a);

    test::AssertionRecorder asserts;
    EXPECT_FALSE(context.moduleFromId(2));
    EXPECT_FALSE(context.moduleFromId(-1));
    // Has the same name as a but is another object. Lookup goes by the parameter itself, so the
    // answer is -1.
    auto other = makeTestModule("bw");
    EXPECT_EQ(context.idFromParam(find(other, "gain").parameter), -1);
    // One assertion for each failed lookup: index 2, index -1 and the foreign parameter.
    EXPECT_EQ(asserts.count(), 3u);
}

} // namespace

} // namespace parameter_command_test
