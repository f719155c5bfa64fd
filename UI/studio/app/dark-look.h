/* The studio's dark look for the windows the toolkit builds itself (menus, message boxes,
 * file, colour, font and input dialogs, tooltips) and for the studio's own dialogs
 * (filters, advanced audio, name prompt, list item editor, source properties) and mixer
 * strips, so that nothing the main window opens shows the system's light face.  The live
 * windows keep the style sheets of their own, which win over these rules. */
#pragma once

class QApplication;

/* The application-wide style sheet of the dark look; its rules name only the window
 * classes above, tooltips and the mixer strips' volume sliders. */
const char *DarkLookStyleSheet();

/* Installs the dark look on app (its style sheet; a style sheet the application already
 * carries is kept after it). */
void InstallDarkLook(QApplication *app);
