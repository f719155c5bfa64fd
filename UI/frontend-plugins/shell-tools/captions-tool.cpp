/* The captions tool's state: start and stop, the audio and caption callbacks, the
 * recogniser languages, the saved settings and the tool's set-up and tear-down. */
#include "captions-tool.h"

#include "captions-dialog.h"
#include "captions-mssapi.h"
#include "shell-api.h"
#include "shell-tools.h"
#include "speech-standin.h"
#include "util/base.h"
#include "win-language.h"
#include "zub-module.h"
#include "zub-output.h"
#include "zub-source-audio.h"

#include <QAction>
#include <QMessageBox>

// Holds the captions state and moves sound to text: the source's audio callback feeds the handler,
// and the handler's recognition thread calls send_caption_text, which passes the phrase to the
// streaming output. start and stop keep one order: the handler exists before the audio callback is
// added and is destroyed only after it is removed. Loading settings stops captions, replaces
// source, language and provider, and starts them again if they were enabled. init_captions creates
// the state before it registers the callbacks that use it, and free_captions destroys it at the
// exit event.
captions_state *captions = nullptr;

static void captions_audio_capture(void *, zub_source_t *, const struct audio_data *audio, bool)
{
	// Needs no null check: start adds this callback once the handler is set, and stop removes it
	// before the handler goes.
	captions->handler->push_audio(audio);
}

static void send_caption_text(const std::string &text)
{
	// The output is looked up for each phrase, so captions may run before a stream starts. Phrases
	// recognised without a streaming output are dropped.
	zub_output_t *output = zub_frontend_get_streaming_output();
	if (output)
		zub_output_output_caption_text1(output, text.c_str());
	zub_output_release(output);
}

static std::string mssapi_name()
{
	return "Microsoft Speech-to-Text";
}

static captions_handler *mssapi_create(captions_cb cb, const std::string &lang)
{
	return new mssapi_captions(std::move(cb), lang);
}

captions_state::captions_state() : lang_id(GetUserDefaultUILanguage())
{
	// The key must match the default of handler_id and the default "provider" in save_captions,
	// since start finds the provider by it.
	handler_types.emplace("mssapi", captions_provider_info{mssapi_name, mssapi_create});
}

captions_state::~captions_state()
{
	// Comes first because stop needs the weak source to find where the audio callback was added.
	stop();
	handler_types.clear();
	zub_weak_source_release(source);
}

void captions_state::start()
{
	if (handler || !language_is_supported(lang_id))
		return;
	auto provider = handler_types.find(handler_id);
	if (provider == handler_types.end()) {
		blog(LOG_WARNING, "[Captions] Failed to find handler '%s'", handler_id.c_str());
		return;
	}
	wchar_t wname[256];
	if (!LCIDToLocaleName(lang_id, wname, 256, 0)) {
		blog(LOG_WARNING, "[Captions] Failed to get locale name: %d", (int)GetLastError());
		return;
	}
	std::string lang_name;
	// Locale names are ASCII, so each wide character fits in one char.
	for (const wchar_t *c = wname; *c; c++)
		lang_name += (char)*c;

	// The strong reference keeps the source alive while the callback is added; between calls only
	// the weak one is held, so captions do not keep a removed source alive.
	zub_source_t *strong = zub_weak_source_get_source(source);
	if (!strong) {
		blog(LOG_WARNING, "[Captions] Source invalid");
		return;
	}
	try {
		// If create throws, handler stays null and no callback has been added, so a later start
		// can try again.
		handler.reset(provider->second.create(send_caption_text, lang_name));
		zub_source_add_audio_capture_callback(strong, captions_audio_capture, nullptr);
	} catch (const std::string &text) {
		blog(LOG_WARNING, "[Captions] Failed to create handler: %s", text.c_str());
		QMessageBox::warning(static_cast<QWidget *>(zub_frontend_get_main_window()),
				     QString::fromUtf8(module_text("Captions.Error.GenericFail")),
				     QString::fromStdString(text), QMessageBox::Ok);
	}
	zub_source_release(strong);
}

void captions_state::stop()
{
	zub_source_t *strong = zub_weak_source_get_source(source);
	// When the source is already gone there is no callback left to remove, but the handler must
	// still be destroyed.
	if (strong)
		zub_source_remove_audio_capture_callback(strong, captions_audio_capture, nullptr);
	// For mssapi_captions this joins the recognition thread, so it can wait for a phrase being
	// delivered.
	handler.reset();
	zub_source_release(strong);
}

bool language_is_supported(uint16_t id)
{
	wchar_t lang_str[32];
	swprintf(lang_str, 32, L"language=%x", (unsigned)id);
	ISpObjectToken *token = nullptr;
	HRESULT hr = SpFindBestToken(SPCAT_RECOGNIZERS, lang_str, L"VendorPreferred", &token);
	if (token)
		token->Release();
	// The token has been released by now; its pointer is only tested for null.
	return SUCCEEDED(hr) && token;
}

/* The English name of a language (UTF-8), empty when the platform gives none. */
static std::string english_name(uint16_t id)
{
	wchar_t name[256];
	if (!GetLocaleInfoW(id, LOCALE_SENGLISHLANGUAGENAME, name, 256))
		return std::string();
	return QString::fromWCharArray(name).toStdString();
}

std::vector<captions_language> list_recognizer_languages()
{
	std::vector<captions_language> list;
	uint16_t current = GetUserDefaultUILanguage();
	std::string name;
	// The name is looked up only for a supported language, and one without a name is left out.
	if (language_is_supported(current) && !(name = english_name(current)).empty()) {
		QString shown = QString::fromUtf8(module_text("Captions.CurrentSystemLanguage"))
				    .replace(QStringLiteral("%1"), QString::fromStdString(name));
		list.push_back({shown.toStdString(), current});
	}
	std::vector<uint16_t> ids = {0x0409};
	// Gives 26 ids in all: 0x0409 at the front, then the other 25 of the range in ascending order.
	for (uint16_t id = 0x0401; id <= 0x041A; id++)
		if (id != 0x0409)
			ids.push_back(id);
	for (uint16_t id : ids) {
		// The current language is either listed above already or was rejected there, so it is not
		// tried again.
		if (id == current || !language_is_supported(id) ||
		    (name = english_name(id)).empty())
			continue;
		list.push_back({name, id});
	}
	return list;
}

void save_captions(zub_data_t *settings, bool saving, void *)
{
	/* The main window may still save after its exit event ended the tool. */
	if (!captions)
		return;
	if (saving) {
		zub_data_t *obj = zub_data_create();
		zub_data_set_string(obj, "source", captions->source_name.c_str());
		// Saves whether a handler is running, so captions that failed to start are saved as off.
		zub_data_set_bool(obj, "enabled", !!captions->handler);
		zub_data_set_int(obj, "lang_id", captions->lang_id);
		zub_data_set_string(obj, "provider", captions->handler_id.c_str());
		zub_data_set_obj(settings, "captions", obj);
		zub_data_release(obj);
		return;
	}
	// Must run before the source is replaced below, because stop removes the audio callback from
	// the source held at that moment.
	captions->stop();
	zub_data_t *obj = zub_data_get_obj(settings, "captions");
	if (!obj)
		obj = zub_data_create();
	zub_data_set_default_int(obj, "lang_id", GetUserDefaultUILanguage());
	zub_data_set_default_string(obj, "provider", "mssapi");
	bool enabled = zub_data_get_bool(obj, "enabled");
	captions->source_name = zub_data_get_string(obj, "source");
	captions->lang_id = (uint16_t)zub_data_get_int(obj, "lang_id");
	captions->handler_id = zub_data_get_string(obj, "provider");
	zub_weak_source_release(captions->source);
	captions->source = nullptr;
	zub_source_t *source = zub_get_source_by_name(captions->source_name.c_str());
	captions->source = zub_source_get_weak_source(source);
	zub_source_release(source);
	// Started last, since start reads the source, language and provider set above.
	if (enabled)
		captions->start();
	zub_data_release(obj);
}

static void captions_event(enum zub_frontend_event event, void *)
{
	if (event == ZUB_FRONTEND_EVENT_EXIT)
		free_captions();
}

void init_captions()
{
	auto *action =
	    static_cast<QAction *>(zub_frontend_add_tools_menu_qaction(module_text("Captions")));
	captions = new captions_state;
	zub_frontend_add_save_callback(save_captions, nullptr);
	zub_frontend_add_event_callback(captions_event, nullptr);
	if (!action)
		return;
	// The dialog is built and run between push and pop so that its texts can come from this
	// module's translation. exec returns only when it is closed.
	QObject::connect(action, &QAction::triggered, [] {
		zub_frontend_push_ui_translation(zub_module_get_string);
		CaptionsDialog dialog(static_cast<QWidget *>(zub_frontend_get_main_window()));
		dialog.exec();
		zub_frontend_pop_ui_translation();
	});
}

void free_captions()
{
	// The pointer stays set while the destructor runs, because the audio callback reads it until
	// stop has removed that callback. Clearing it afterwards makes save_captions return early and
	// a second call here do nothing.
	delete captions;
	captions = nullptr;
}
