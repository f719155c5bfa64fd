/* The notice every beauty control shows while beauty is switched off, and the slider
 * style sheet the rows and make-up sections share. */
#pragma once

#include <QString>

/* Shows "当前美颜为关闭状态！" when the model's switch is off, only when no notice is on
 * screen; never blocks the caller's change. */
void ShowBeautyOffNotice();

/* The beauty slider: grey groove, pink left part, the round handle. */
QString BeautySliderStyle();
