/* Test controls of the speech recognition stand-in: which languages have a recogniser,
 * the phrases that utterances are recognised as, failures injected per call, and counts
 * that let tests see what is alive.  Without a call, the languages come from
 * TAVI_SPEECH_LANGUAGES (hexadecimal language ids separated by commas, e.g. "409,804") and
 * the phrases from TAVI_SPEECH_SCRIPT (phrases separated by "|"); both are read at the
 * first use.  All functions are thread-safe. */
#pragma once

#include "speech-standin.h"

#include <stddef.h>

/* Back to the environment's languages and phrases, the script's first phrase, no injected
 * failures. */
void speech_script_reset(void);
/* Recognisers for exactly these language ids (count 0: none). */
void speech_script_set_languages(const uint16_t *ids, size_t count);
/* The phrases (UTF-8) of the next utterances, in order, starting again at the first;
 * after the last one, utterances are recognised as nothing. */
void speech_script_set_phrases(const char *const *phrases, size_t count);
/* The next count calls of a step fail with hr.  Steps: "create_category",
 * "enum_tokens", "create_recognizer", "set_recognizer", "set_reco_state",
 * "create_context", "set_interest", "set_notify", "notify_handle" (the handle is then
 * null), "set_input", "create_grammar", "load_dictation", "set_dictation_state". */
void speech_script_fail(const char *step, HRESULT hr, int count);
/* While held, calls of a step (the names above) wait before they do anything. */
void speech_script_hold(const char *step, bool hold);
/* Objects of the stand-in alive now (tokens, enumerators, categories, recognisers,
 * contexts, grammars, results). */
size_t speech_script_live_objects(void);
/* Recognition events reported and bytes read from inputs since the last reset, and
 * reader threads running now. */
size_t speech_script_recognitions(void);
size_t speech_script_bytes_read(void);
size_t speech_script_readers(void);
