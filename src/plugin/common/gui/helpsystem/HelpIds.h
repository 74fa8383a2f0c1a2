#pragma once
// The help ids: names under which widgets register for help and under which help content is kept.
// A widget and its text meet only through equal ids. Plain character constants, so they are valid
// while other globals are still being initialised.

namespace oru::plugin_common::helpids {

inline constexpr char CommonHelpButton[] = "CommonHelpButton";
inline constexpr char CommonSettingsButton[] = "CommonSettingsButton";
inline constexpr char CommonOkButton[] = "CommonOkButton";
inline constexpr char CommonCancelButton[] = "CommonCancelButton";
inline constexpr char CommonBrushButton[] = "CommonBrushButton";
inline constexpr char CommonPanelDisplayLeft[] = "CommonPanelDisplayLeft";
inline constexpr char CommonPanelDisplayRight[] = "CommonPanelDisplayRight";
inline constexpr char CommonSingleImageView[] = "CommonSingleImageView";
inline constexpr char CommonSplitPreview[] = "CommonSplitPreview";
inline constexpr char CommonSideBySideView[] = "CommonSideBySideView";
inline constexpr char CommonCompareButton[] = "CommonCompareButton";
inline constexpr char CommonBackgroundSelector[] = "CommonBackgroundSelector";
inline constexpr char CommonZoomView[] = "CommonZoomView";
inline constexpr char CommonZoomPanControl[] = "CommonZoomPanControl";
// The orientation button carries one of these two, depending on the preview mode.
inline constexpr char CommonSplitLineOrientation[] = "CommonSplitLineOrientation";
inline constexpr char CommonSidBySideOrientation[] = "CommonSidBySideOrientation";
inline constexpr char CommonInstantHelpPanel[] = "CommonInstantHelpPanel";
inline constexpr char CommonPresetBrowserArea[] = "CommonPresetBrowserArea";
inline constexpr char CommonCustomPresetBrowser[] = "CommonCustomPresetBrowser";
inline constexpr char CommonImportedPresetBrowser[] = "CommonImportedPresetBrowser";
inline constexpr char CommonExportCustomPresets[] = "CommonExportCustomPresets";
inline constexpr char CommonExportImportedPresets[] = "CommonExportImportedPresets";
inline constexpr char CommonAddPreset[] = "CommonAddPreset";
inline constexpr char CommonImportPreset[] = "CommonImportPreset";
inline constexpr char CommonCustomPresetArea[] = "CommonCustomPresetArea";
inline constexpr char CommonImportedPresetArea[] = "CommonImportedPresetArea";
inline constexpr char CommonHistoryListArea[] = "CommonHistoryListArea";
inline constexpr char CommonHistoryCompareSlider[] = "CommonHistoryCompareSlider";
inline constexpr char CommonLoupeArea[] = "CommonLoupeArea";
inline constexpr char CommonHistogramArea[] = "CommonHistogramArea";
inline constexpr char CommonLoupeButton[] = "CommonLoupeButton";
inline constexpr char CommonHistogramButton[] = "CommonHistogramButton";
inline constexpr char CommonShowClippedHighlights[] = "CommonShowClippedHighlights";
inline constexpr char CommonShowClippedShadows[] = "CommonShowClippedShadows";

} // namespace oru::plugin_common::helpids
