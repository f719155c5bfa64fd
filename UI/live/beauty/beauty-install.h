/* Installs the beauty settings into the main program: the model answers the main
 * window's beauty seam (LoadEngine, SaveConfig; through it the common tools' beauty pair),
 * the seam builds the beauty panel BeautySetWgt, and the model finds the camera's beauty
 * filter through the application's main window.  Called once at start-up, before the
 * main window is built. */
#pragma once

void InstallBeautySettings();
