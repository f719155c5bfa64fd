/* EffectHandle: the process's one effect engine.  It owns the effect SDK handle, the
 * OpenGL ES context the SDK works in, the textures and read-back buffers that carry a
 * frame through the SDK, the active composer nodes and one worker thread on which every
 * SDK and OpenGL ES call runs, one task at a time in the order queued.
 *
 * Reached through Singleton<EffectHandle>::get_instance() (built on first use, which
 * queues the start of EGL; destroyed at process exit).  Calls marked "blocking" wait for
 * their task; "queued" ones return at once and take effect before any task queued after
 * them.  Every operation may be called from any thread; the beauty filter calls them from
 * the core's graphics thread.
 *
 * When the EGL or OpenGL ES library cannot be loaded (or the SDK refuses their
 * look-ups), the core's global signal "beauty_effect_init_error" is emitted and
 * "EffectHandle LoadEglDll Error, Beauty effect Not Used" logged, once per process; the
 * engine then never becomes ready. */
#pragma once

#include "composer-nodes.h"
#include "gl-context.h"
#include "singleton.h"
#include "thread-pool.h"

#include <effect-sdk.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct zub_source_frame;

/* Read-back buffers of the default display: two pixel-pack buffers that alternate, so
 * the copy of one frame overlaps the next at the price of one frame of latency. */
struct PixelPackBuffers {
	uint32_t buffers[2] = {0, 0};
	uint32_t framebuffer = 0; /* made on first use */
	int32_t index = 0;        /* the buffer written last */
	bool supported = true;
	uint32_t size = 0; /* bytes of each buffer */
};

class EffectHandle : public Singleton<EffectHandle>
{
	friend class Singleton<EffectHandle>;

      public:
	/* Queues the destroy task, stops the worker after it has run every queued task,
	 * then releases the context. */
	~EffectHandle() override;

	/* Blocking.  Starts the SDK for width x height with the model folder (which must
	 * hold the SDK's models) and the composer folder (node paths are formed under it).
	 * 0 on success or when already started; -2 while EGL is not ready; -1 for an empty
	 * model folder or a size <= 0; else the SDK's code, logged as "EffectHandle error id
	 * = %d,  %s !\n".  A handle created by a failed attempt is kept for the next one.
	 * A successful start empties the active nodes. */
	int InitializeHandle(int width, int height, const std::string &modelFolder,
			     const std::string &composerFolder);

	/* Blocking.  Runs the active effects over the frame's plane 0 (width x height RGBA,
	 * rows of width x 4 bytes) in place.  Re-creates the textures first when the size
	 * changed.  -1 with the frame unchanged when the SDK is not started, EGL is not
	 * ready or the context could not be made current; else the sum of the SDK's two
	 * processing codes.  On the default display the picture delivered is the one
	 * processed by the previous call (the first call after the buffers were made
	 * delivers its own); on the surfaceless display it is this call's. */
	int process(zub_source_frame *frame);

	/* Marks the textures for re-creation at once (the next process makes them) and
	 * queues handing the size to the SDK. */
	void SetWidthHeight(int width, int height);

	/* Queued: destroys the SDK handle and the textures and buffers; the context stays.
	 * Later frames need InitializeHandle again. */
	void DestroyHandle();

	/* Queued: activates path (appending it to the active nodes and handing the SDK the
	 * whole list) when it is new and not empty, then, when path and key are both not
	 * empty, sets the node's key to value.  The SDK's code is only logged. */
	void UpdateComposerNode(const std::string &path, const std::string &key, float value);
	/* Queued: drops the first active node equal to path and hands the SDK the list. */
	void RemoveComposerNode(const std::string &path);
	/* Queued: drops every active node whose path contains "lip/", "pupil/",
	 * "eyeshadow/", "eyebrow/" or "facial/" (blusher, beauty and reshape nodes stay). */
	void RemoveAllMakeup();
	/* Queued: selects the colour filter folder ("" for none). */
	void SetColorFilter(const std::string &path);
	/* Queued: sets an intensity of the SDK (type 12: the colour filter's). */
	void SetIntensity(int type, float value);
	/* Queued: selects the sticker folder ("" for none). */
	void SetSticker(const std::string &path);

	/* The SDK handle is started (InitializeHandle succeeded, no destroy since). */
	bool isInitialized() const { return initialized; }
	/* EGL and OpenGL ES are loaded and the context was made. */
	bool isEglReady() const { return eglReady; }
	/* Blocking: returns once every task queued before has run. */
	void WaitIdle();

      protected:
	/* Starts the worker and queues the EGL start.  Tests derive to make engines of
	 * their own; the program has only the singleton. */
	EffectHandle();

      private:
	bool LoadEglDll();
	void startEgl();
	int initializeHandle(int width, int height, const std::string &modelFolder,
			     const std::string &composerFolder);
	bool InitTexture(int width, int height);
	int processTask(zub_source_frame *frame);
	void readBackPacked(zub_source_frame *frame, bool fresh);
	void readBackDirect(zub_source_frame *frame);
	void destroyTask();
	void updateNodeTask(const std::string &path, const std::string &key, float value);
	void SetComposerNodes();
	void deletePixelPackBuffers();
	void deleteTextures();
	template <class F> void queue(F &&task);

	std::atomic<bool> initialized{false};
	bef_effect_handle_t handle = nullptr;
	std::unique_ptr<ThreadPool> pool;
	GLContext glContext;
	std::atomic<bool> eglReady{false};
	uint32_t inputTexture = 0, outputTexture = 0;
	std::atomic<bool> texturesReady{false};
	std::unique_ptr<PixelPackBuffers> pixelPackBuffers;
	std::string composerPath;
	std::vector<std::string> activeNodes;
	ComposerNodeRegistry nodeRegistry;
};
