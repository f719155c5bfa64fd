/* The one mapping between a beauty value in [min, max] and its slider position 0 to 100,
 * used by every row, section and page of the beauty panel.  Widget-free. */
#pragma once

/* trunc((value - min) * 100 / (max - min) + 0.5).  A range with min equal to max, or a
 * result that is not a finite number, stands at 0: such a row cannot map. */
int BeautySliderPosition(double value, double min, double max);

/* (max - min) * position / 100 + min; every position of a range with min equal to max
 * means min. */
double BeautySliderValue(int position, double min, double max);
