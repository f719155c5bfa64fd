/* The images of the live main window's title bar and small dialogs (":/main_title_bar/...",
 * ":/res/...", ":/UI/images/res/..."), registered once by the widgets that show them. */
#pragma once

void InitLiveShellResources();
