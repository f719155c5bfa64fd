/* BeautySeam: what the main window calls of the beauty settings: the
 * engine's preparation, the safe save of the user's beauty configuration, the beauty
 * panel and the scene the model follows.  The default bodies are the null
 * implementation.  Interface thread. */
#pragma once

#include "seam-slot.h"

#include <zub-scene.h>

class QWidget;

class BeautySeam
{
      public:
	virtual ~BeautySeam() = default;

	/* BeautySetting::LoadEngine: resource roots, model folder, make-up bundle and the
	 * user's beauty configuration. */
	virtual void LoadEngine();
	/* BeautySetting::SaveConfig: writes the current user's beauty configuration. */
	virtual void SaveConfig();
	/* BeautySetWgt: the beauty panel; null while none exists. */
	virtual QWidget *CreateBeautySetWgt(QWidget *parent);
	/* The scene the model follows (no reference taken); set after a collection load. */
	virtual void SetCurrentScene(zub_scene_t *scene);
	/* BeautySetting::Release: lets go of what the model holds when the window closes.
	 * The null body has nothing to let go of. */
	virtual void Release();
};

using BeautySeamSlot = SeamSlot<BeautySeam>;
