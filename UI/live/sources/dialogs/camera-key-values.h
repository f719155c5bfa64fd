/* The camera dialog's value pairs: how a signed chroma key value (contrast, brightness,
 * gamma, -1 to 1) sits on its 0 to 100 slider.  Widget-free. */
#pragma once

/* The slider position of v: (v + 1) x 100 x 0.5, truncated. */
inline int SignedValueToSlider(double v)
{
	return int((v + 1) * 100 * 0.5);
}

/* The value of slider position s: s / 100 x 2 - 1. */
inline double SliderToSignedValue(int s)
{
	return s / 100.0 * 2 - 1;
}
