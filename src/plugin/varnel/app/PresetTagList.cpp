#include "plugin/varnel/app/PresetTagList.h"

#include "plugin/common/stylebrowser/PresetTag.h"

namespace oru::varnel {

PresetTagList::PresetTagList() : plugin_common::PresetTagList(126, 23, 15, 2) {}

PresetTagList::~PresetTagList() = default;

std::vector<util::SharedPtr<plugin_common::PresetTag>> PresetTagList::buildTags()
{
    return plugin_common::PresetTagList::buildTags();
}

void PresetTagList::createTagButton(const util::SharedPtr<plugin_common::PresetTag>& tag)
{
    plugin_common::PresetTagList::createTagButton(tag);
}

const char* PresetTagList::buttonPart(const text::FastString& tagName)
{
    return tagName == text::FastString("RecentlyUsed") || tagName == text::FastString("Favorites")
               ? "PresetTagButtonItalics"
               : "PresetTagButton";
}

} // namespace oru::varnel
