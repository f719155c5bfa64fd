// A module built apart from aja, as the output dialog is: it declares "aja_loaded" in its
// load, keeps the card manager the signal brings and makes the entry transcript on it.
#include "entry-transcript.h"

#include "callback/signal.h"
#include "zub-module.h"
#include "zub.h"

ZUB_DECLARE_MODULE()

namespace
{

aja::CardManager *manager = nullptr;
std::string transcript;

void aja_loaded(void *, calldata_t *params)
{
	calldata_get_data(params, "card_manager", &manager, sizeof(manager));
}

} // namespace

bool zub_module_load(void)
{
	signal_handler_t *handler = zub_get_signal_handler();
	signal_handler_add(handler, "void aja_loaded(ptr card_manager)");
	signal_handler_connect(handler, "aja_loaded", aja_loaded, nullptr);
	return true;
}

extern "C" EXPORT void *dialog_probe_manager(void)
{
	return manager;
}

extern "C" EXPORT const char *dialog_probe_transcript(void)
{
	transcript = manager ? EntryTranscript(*manager) : "";
	return transcript.c_str();
}
