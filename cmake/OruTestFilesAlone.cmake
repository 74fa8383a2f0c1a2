# Test files that compile alone in the sanitizer build's batches (cmake/Oru.cmake). Paths are relative
# to tests/. A test file keeps its file-local names (helpers, fakes, using-directives) in a namespace
# named after the file, so that it can share a unit; the files here cannot even so. X11's macros (None,
# Bool, Status ...) break a project header that a later file of the unit includes first: the window
# system tests bring them in, and so does the on-screen tests' fixture, which the editor window, help
# and dialog tests include between such headers. The application tests' shared fakes name a class
# as another file's fakes do, and the factory's test reaches them by a name that another file's namespace
# hides.
set(ORU_TEST_FILES_ALONE
  gui/gpu/ScreenCanvas_window_test.cpp
  gui/x11/ApplicationWin32_test.cpp
  gui/x11/ClipboardWin_test.cpp
  gui/x11/Choosers_test.cpp
  gui/x11/ColorChooserX11_test.cpp
  gui/x11/DropTargetWin32_test.cpp
  gui/x11/FileChooserModel_test.cpp
  gui/x11/FileOpenDialogWinVista_test.cpp
  gui/x11/GenericViewportWin32_test.cpp
  gui/x11/InputMethod_test.cpp
  gui/x11/onscreen/LineEditOnScreen_test.cpp
  gui/x11/MenuBar_test.cpp
  gui/x11/PopupMenuX11_test.cpp
  gui/x11/ProcessGesture_test.cpp
  gui/x11/WindowWin32_test.cpp
  gui/x11/XInputTranslator_test.cpp
  gui/x11/XdndReceiver_test.cpp
  plugin/common/gui/BaseFactory_test.cpp
  plugin/common/gui/onscreen/DialogsOnScreen_test.cpp
  plugin/common/gui/onscreen/EditorWindowOnScreen_test.cpp
  plugin/common/gui/onscreen/HelpOnScreen_test.cpp
  plugin/common/gui/onscreen/WindowSizesOnScreen_test.cpp
  plugin/varnel/app/VarnelApplicationController_test.cpp
  plugin/varnel/app/VarnelApplication_test.cpp
)

# Test programs whose files share units of six, not of ORU_TEST_BATCH_SIZE: some of their files
# define file-local names (helpers, fakes) that another file of a larger unit defines too.
set(ORU_TEST_SMALL_BATCHES
  oru_test_filtering
  oru_test_filtermodule
  oru_test_filters
)
