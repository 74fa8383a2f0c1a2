/*
 * Picks the product's tags from the preset data controller by name and turns a tag into a list
 * item, whose button style depends on that name.
 */
#include "plugin/varnel/app/PresetTagList.h"

#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "plugin/common/stylebrowser/PresetTag.h"

namespace oru::varnel {

PresetTagList::PresetTagList(const util::SharedPtr<plugin_common::ApplicationController>& controller)
    : plugin_common::PresetTagList(126, 23, 15, 2, controller)
{
}

PresetTagList::~PresetTagList() = default;

std::vector<util::SharedPtr<plugin_common::PresetTag>> PresetTagList::buildTags()
{
    // Holds what the controller knows at the time of the call; a tag that appears later needs a
    // new call. Without a controller or preset library the list stays empty.
    std::vector<util::SharedPtr<plugin_common::PresetTag>> tags;
    const auto controller = appController();
    if (!controller || !controller->presetDataController)
        return tags;
    for (const char* name : {"All", "Classic", "Modern", "Vintage", "RecentlyUsed", "Favorites"})
        if (auto tag = controller->presetDataController->findTag(text::FastString(name)))
            tags.push_back(tag);
    return tags;
}

void PresetTagList::createTagButton(const util::SharedPtr<plugin_common::PresetTag>& tag)
{
    // A null tag adds no item, and its name is not read.
    if (!tag)
        return;
    addItem(util::SharedPtr<plugin_common::ListViewItem>(
        new plugin_common::PresetTagListItem(tag, text::FastString(buttonPart(tag->name())))));
}

const char* PresetTagList::buttonPart(const text::FastString& tagName)
{
    // The two tags picked out here get the italic style; any other name, even an unknown one, gets
    // the plain one.
    return tagName == text::FastString("RecentlyUsed") || tagName == text::FastString("Favorites")
               ? "PresetTagButtonItalics"
               : "PresetTagButton";
}

} // namespace oru::varnel
