/* Where the canvas sits in the preview: the fit of a base size into an area, the normal
 * fit (a 10-pixel margin), the fit back from a battle, and the battle layout whose local
 * picture ends at the middle of the preview, with its record for rescaling the scene's
 * items.  Sizes in device pixels of the preview.  Widget-free. */
#pragma once

struct PkPreviewLayout {
	int pkX = 0, pkY = 0;
	int normalX = 0, normalY = 0;
	float pkScale = 1.0f;
	float normalScale = 1.0f;
	int normalCX = 0, normalCY = 0;
	float heightRatio = 1.0f;
	int xOffset = 0;
	int reserved = 0;
};

struct PreviewGeometry {
	int x = 0, y = 0;
	float scale = 1.0f;
};

struct IntRect {
	int x = 0, y = 0, width = 0, height = 0;
};

/* Fits base into area keeping its aspect: the scale and the centred corner. */
void FitToArea(int baseCX, int baseCY, int areaCX, int areaCY, int &x, int &y, float &scale);

/* FitToArea into (previewCX - 20) x (previewCY - marginY) with the corner moved by 10.0
 * (truncated): marginY 20 for the normal fit, 40 when returning from a battle. */
PreviewGeometry FitWithMargin(int baseCX, int baseCY, int previewCX, int previewCY, int marginY);

/* The battle fit of base (704 x 1280 in practice) into the preview: the new geometry,
 * the remote picture's rectangle beside the local one, and the layout record completed
 * from the normal geometry (normal, drawn canvas size normalCX x normalCY) and the
 * normal base size saved before the battle. */
struct PkFit {
	PreviewGeometry geometry;
	IntRect remoteRect;
	PkPreviewLayout layout;
};
PkFit FitForPk(int baseCX, int baseCY, int previewCX, int previewCY, const PreviewGeometry &normal,
	       int normalCX, int normalCY, int savedBaseCX, int savedBaseCY);
