/* Shared pieces of the speech recognition stand-in: the counted object base, the script
 * (languages, phrases, injected failures) and the one-time stand-in notice. */
#pragma once

#include "speech-script.h"

#include <string>
#include <vector>

namespace speech
{

/* Counts the stand-in's live objects for speech_script_live_objects. */
void object_born();
void object_died();

/* A reference-counted object of the stand-in behind one interface. */
template <class I, IID ID> class Object : public ComObject<I, ID>
{
      public:
	Object() { object_born(); }
	~Object() override { object_died(); }
};

/* S_OK, or the failure injected for the next call of step (consuming it); waits first
 * while the step is held. */
HRESULT injected(const char *step);

/* The language ids with a recogniser, in their configured order. */
std::vector<uint16_t> languages();
/* The next scripted phrase; false when the script is used up. */
bool next_phrase(std::string *phrase);
void count_recognition();
void count_bytes_read(size_t bytes);
void reader_started();
void reader_ended();

/* Logs once per process that recognition is simulated. */
void note_first_use();

std::wstring widen(const std::string &s);
/* A copy of s in task memory. */
wchar_t *task_copy(const std::wstring &s);

} // namespace speech

namespace speech
{
/* A new in-process recogniser (one reference). */
ISpRecognizer *create_recognizer();
/* The language of a token this stand-in made. */
uint16_t token_language(ISpObjectToken *token);
} // namespace speech
