#pragma once
// The product's tags of the preset library, two columns of small buttons.

#include "plugin/common/stylebrowser/PresetTagList.h"

namespace oru::varnel {

class PresetTagList : public plugin_common::PresetTagList
{
public:
    explicit PresetTagList(const util::SharedPtr<plugin_common::ApplicationController>& controller);
    ~PresetTagList() override;

    // "All", "Classic", "Modern", "Vintage", "RecentlyUsed", "Favorites": those the preset data
    // controller has, in this order.
    std::vector<util::SharedPtr<plugin_common::PresetTag>> buildTags() override;
    void createTagButton(const util::SharedPtr<plugin_common::PresetTag>& tag) override;

    // The style part of a tag's button.
    static const char* buttonPart(const text::FastString& tagName);
};

} // namespace oru::varnel
