/* Reading and answering the programs' own boxes (TAVIMessageBox) on an X server from a
 * test: which text a box shows, by drawing each candidate box in this process and
 * comparing it with the screen at the box's place, and clicks on its buttons by colour.
 * The test process needs a QApplication on the same X server, with the look of the
 * program whose boxes it reads. */
#pragma once

#include "x11-test-server.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace boxreading
{

/* The colours of the boxes' buttons: the highlighted one and the others. */
const uint32_t kHighlighted = 0xf32a79;
const uint32_t kPlain = 0x524c59;

/* The index of the image closest to the screenshot's rectangle at (x, y) (each image's
 * border of inset pixels left out), -1 when none is drawn alike (the same text drawn the
 * same way differs by well under a tenth of a level on average; a neighbour's text by
 * more). */
int Closest(const x11test::xwd_image &shot, int x, int y, const std::vector<QImage> &images,
	    int inset);

/* Which of texts the box window shows: the index of the box drawn in this process (title,
 * text, buttons) closest to the screen at the window's place, tried again until one
 * matches or timeout_ms (scaled by TAVI_TEST_TIME_SCALE) passed (a box just mapped may not
 * be drawn yet); -1 when none. */
int ReadBox(unsigned long window, const QString &title, const QStringList &texts,
	    const QStringList &buttons, int timeout_ms = 20000);

/* Clicks the middle of the first button of colour in window on display (the pointer parked
 * in the screen's corner afterwards); false when there is none. */
bool ClickButton(const std::string &display, unsigned long window, uint32_t colour);
bool ClickAt(unsigned long window, int x, int y);

} // namespace boxreading
