/* The preview's canvas geometry. */
#include "preview-fit.h"

// Computes the scale and corner at which the canvas is drawn in the preview. FitWithMargin shrinks
// the area and relies on FitToArea for the centred fit, while FitForPk does its own arithmetic for
// half the preview. Base sizes and the area height are divisors and must not be 0. A 1280 x 720
// base in a 640 x 480 area is limited by width: scale 0.5, 640 x 360, corner (0, 60).
void FitToArea(int baseCX, int baseCY, int areaCX, int areaCY, int &x, int &y, float &scale)
{
	const double baseAspect = (double)baseCX / (double)baseCY;
	const double areaAspect = (double)areaCX / (double)areaCY;
	int fittedCX, fittedCY;
	if (areaAspect <= baseAspect) {
		scale = (float)((double)areaCX / (double)baseCX);
		fittedCX = areaCX;
		fittedCY = (int)((double)areaCX / baseAspect);
	} else {
		scale = (float)((double)areaCY / (double)baseCY);
		fittedCX = (int)((double)areaCY * baseAspect);
		fittedCY = areaCY;
	}
	x = areaCX / 2 - fittedCX / 2;
	y = areaCY / 2 - fittedCY / 2;
}

PreviewGeometry FitWithMargin(int baseCX, int baseCY, int previewCX, int previewCY, int marginY)
{
	PreviewGeometry g;
	// The corner always moves by 10, so a marginY above 20 adds its extra room below the canvas.
	FitToArea(baseCX, baseCY, previewCX - 20, previewCY - marginY, g.x, g.y, g.scale);
	g.x = (int)((double)g.x + 10.0);
	g.y = (int)((double)g.y + 10.0);
	return g;
}

PkFit FitForPk(int baseCX, int baseCY, int previewCX, int previewCY, const PreviewGeometry &normal,
	       int normalCX, int normalCY, int savedBaseCX, int savedBaseCY)
{
	PkFit fit;
	PkPreviewLayout &layout = fit.layout;
	layout.normalScale = normal.scale;
	layout.normalX = normal.x;
	layout.normalY = normal.y;
	layout.normalCX = normalCX;
	layout.normalCY = normalCY;

	const int halfW = (previewCX - 20) / 2;
	const int availH = previewCY - 110;
	// A wide half is limited by the height, a narrow one by the width. A 1300 x 750 preview has a
	// 640 x 640 half, so a 704 x 1280 base gets scale 640 / 1280 = 0.5.
	const float scale = (double)halfW / (double)availH > 0.6716417910447762
				? (float)availH / (float)baseCY
				: (float)halfW / (float)baseCX;
	PreviewGeometry &g = fit.geometry;
	g.scale = scale;
	g.x =
	    (int)((double)(int)((double)(previewCX - 20) * 0.5 - (double)(baseCX * scale)) + 10.0);
	g.y = (int)((double)(int)((double)(availH - baseCY * scale) * 0.5) + 10.0);

	// The remote picture starts where the local one ends: in that example 298 + 352 = 650, the
	// middle of the preview.
	fit.remoteRect.x = g.x + (int)(baseCX * scale);
	fit.remoteRect.y = g.y;
	fit.remoteRect.width = (int)(baseCX * scale);
	fit.remoteRect.height = (int)(scale * baseCY);

	layout.pkX = g.x;
	layout.pkY = g.y;
	layout.pkScale = scale;
	// Battle height over normal height; the test avoids dividing by 0 when no normal size is
	// given.
	layout.heightRatio = normalCY ? scale * (float)baseCY / (float)normalCY : 0.0f;
	layout.xOffset = 0;
	// Only a landscape base is shifted, by half the width outside a 9:16 slice: 1920 x 1080 gives
	// (1920 - 607) / 2 = 656, then scaled to the battle picture.
	if (savedBaseCX > savedBaseCY) {
		const int shift = (savedBaseCX - savedBaseCY * 9 / 16) / 2;
		layout.xOffset = (int)(-(float)shift * normal.scale / scale * layout.heightRatio);
	}
	layout.reserved = 0;
	return fit;
}
