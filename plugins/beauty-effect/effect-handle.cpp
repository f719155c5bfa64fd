/* EffectHandle's life and its SDK tasks: EGL start, SDK start, nodes, filter, sticker,
 * destroy.  The frame tasks live in effect-handle-frames.cpp. */
#include "effect-handle.h"
#include "egl-library.h"

#include <callback/calldata.h>
#include <callback/signal.h>
#include <util/base.h>
#include <zub.h>

#include <algorithm>
#include <stdexcept>

namespace
{

/* The missing libraries are reported once per process, whichever engine finds out. */
std::atomic<bool> load_error_reported{false};

void report_load_error()
{
	if (load_error_reported.exchange(true))
		return;
	calldata_t data = {};
	if (signal_handler_t *signals = zub_get_signal_handler())
		signal_handler_signal(signals, "beauty_effect_init_error", &data);
	calldata_free(&data);
	blog(LOG_ERROR, "EffectHandle LoadEglDll Error, Beauty effect Not Used");
}

void log_sdk_error(int code, const char *what)
{
	blog(LOG_ERROR, "EffectHandle error id = %d,  %s !\n", code, what);
}

} // namespace

EffectHandle::EffectHandle() : pool(new ThreadPool(1))
{
	queue([this]() { startEgl(); });
}

EffectHandle::~EffectHandle()
{
	queue([this]() { destroyTask(); });
	/* The node lists belong to the worker while tasks may still use them. */
	queue([this]() {
		activeNodes.clear();
		nodeRegistry.clear();
	});
	/* The pool runs what is still queued, the destroy task among it, then joins. */
	pool.reset();
	glContext.releaseGLContext();
}

template <class F> void EffectHandle::queue(F &&task)
{
	try {
		pool->enqueue(std::forward<F>(task));
	} catch (const std::runtime_error &) {
		/* Only a pool being stopped refuses; nothing runs after that anyway. */
	}
}

void EffectHandle::WaitIdle()
{
	pool->enqueue([]() {}).wait();
}

bool EffectHandle::LoadEglDll()
{
	if (!egl_library_load())
		return false;
	const int egl = bef_effect_ai_load_egl_library_with_func(egl_lookup);
	const int gles = bef_effect_ai_load_glesv2_library_with_func(gles_lookup);
	return egl == 0 && gles == 0;
}

void EffectHandle::startEgl()
{
	if (LoadEglDll())
		eglReady = glContext.initGLContext();
	else
		report_load_error();
}

int EffectHandle::InitializeHandle(int width, int height, const std::string &modelFolder,
				   const std::string &composerFolder)
{
	try {
		return pool
		    ->enqueue([=]() {
			    return initializeHandle(width, height, modelFolder, composerFolder);
		    })
		    .get();
	} catch (const std::runtime_error &) {
		return -2;
	}
}

int EffectHandle::initializeHandle(int width, int height, const std::string &modelFolder,
				   const std::string &composerFolder)
{
	if (!eglReady)
		return -2;
	if (initialized)
		return 0;
	if (modelFolder.empty() || width <= 0 || height <= 0)
		return -1;
	if (!handle) {
		if (int r = bef_effect_ai_create(&handle)) {
			handle = nullptr;
			log_sdk_error(
			    r, "EffectHandle::initializeHandle:: create effect handle failed");
			return r;
		}
	}
	if (int r = bef_effect_ai_init(handle, width, height, modelFolder.c_str(), "")) {
		log_sdk_error(r, "EffectHandle::initializeHandle:: init effect handle failed");
		return r;
	}
	if (int r = bef_effect_ai_composer_set_mode(handle, 1, 0)) {
		log_sdk_error(r, "EffectHandle::initializeHandle:: "
				 "bef_effect_ai_composer_set_mode failed");
		return r;
	}
	composerPath = composerFolder;
	activeNodes.clear();
	composer_nodes_register(nodeRegistry, "beauty_Android_live");
	SetComposerNodes();

	blog(LOG_INFO, "---------------------");
	blog(LOG_INFO, "EffectHandle::initializeHandle width: %d, height: %d, model: %s", width,
	     height, modelFolder.c_str());
	blog(LOG_INFO, "---------------------");
	initialized = true;
	return 0;
}

void EffectHandle::SetWidthHeight(int width, int height)
{
	/* Cleared here so that the next process, on this thread, re-creates the textures;
	 * the SDK hears of the size on the worker, never while another SDK call runs. */
	texturesReady = false;
	queue([this, width, height]() { bef_effect_ai_set_width_height(handle, width, height); });
}

void EffectHandle::DestroyHandle()
{
	queue([this]() { destroyTask(); });
}

void EffectHandle::destroyTask()
{
	/* The SDK frees OpenGL ES objects of its own, so its context is made current first. */
	const bool current = eglReady && glContext.makeCurrent();
	bef_effect_ai_destroy(handle);
	handle = nullptr;
	initialized = false;
	texturesReady = false;
	if (!current)
		return;
	deletePixelPackBuffers();
	deleteTextures();
	glContext.doneCurrent();
}

void EffectHandle::UpdateComposerNode(const std::string &path, const std::string &key, float value)
{
	queue([=]() { updateNodeTask(path, key, value); });
}

void EffectHandle::updateNodeTask(const std::string &path, const std::string &key, float value)
{
	if (!path.empty() &&
	    std::find(activeNodes.begin(), activeNodes.end(), path) == activeNodes.end()) {
		activeNodes.push_back(path);
		SetComposerNodes();
	}
	if (!path.empty() && !key.empty()) {
		const int r =
		    bef_effect_ai_composer_update_node(handle, path.c_str(), key.c_str(), value);
		blog(LOG_INFO, "bef_effect_ai_composer_update_node ret %d, %s, %s, %f", r,
		     path.c_str(), key.c_str(), value);
	}
}

void EffectHandle::RemoveComposerNode(const std::string &path)
{
	queue([this, path]() {
		auto it = std::find(activeNodes.begin(), activeNodes.end(), path);
		if (it == activeNodes.end())
			return;
		activeNodes.erase(it);
		SetComposerNodes();
	});
}

void EffectHandle::RemoveAllMakeup()
{
	queue([this]() {
		static const char *const makeup_folders[] = {"lip/", "pupil/", "eyeshadow/",
							     "eyebrow/", "facial/"};
		auto is_makeup = [](const std::string &path) {
			for (const char *folder : makeup_folders) {
				if (path.find(folder) != std::string::npos)
					return true;
			}
			return false;
		};
		activeNodes.erase(std::remove_if(activeNodes.begin(), activeNodes.end(), is_makeup),
				  activeNodes.end());
		SetComposerNodes();
	});
}

void EffectHandle::SetComposerNodes()
{
	std::vector<const char *> paths;
	for (const std::string &path : activeNodes)
		paths.push_back(path.c_str());
	bef_effect_ai_composer_set_nodes(handle, paths.empty() ? nullptr : paths.data(),
					 (int)paths.size());
}

void EffectHandle::SetColorFilter(const std::string &path)
{
	queue([this, path]() { bef_effect_ai_set_color_filter_v2(handle, path.c_str()); });
}

void EffectHandle::SetIntensity(int type, float value)
{
	queue([this, type, value]() { bef_effect_ai_set_intensity(handle, type, value); });
}

void EffectHandle::SetSticker(const std::string &path)
{
	queue([this, path]() { bef_effect_ai_set_effect(handle, path.c_str()); });
}
