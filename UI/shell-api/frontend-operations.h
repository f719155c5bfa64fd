/* The exports that hand their arguments straight to the operation of the same name, as one
 * list: X(result type, name, default without callbacks, parameters, arguments).  The
 * library expands it into the exports and the tests into a recording callbacks object. */
#pragma once

/* Holds one row per forwarded export; code that uses it defines X and expands the list, so
   everything generated from it shares the same signatures. Parameters and arguments are
   parenthesised groups, which keeps their commas inside one macro argument, and the letters in
   both groups must agree in name and order. For instance, the row of
   zub_frontend_get_tbar_position can become a function taking (void) that forwards with () and
   returns 0 without callbacks. Rows of type void leave the default empty, but its comma must stay.
   Each row except the last needs its closing backslash, or the list ends early. */
#define ZUB_FRONTEND_FORWARDED(X)                                                                  \
	X(void *, zub_frontend_get_main_window, nullptr, (void), ())                               \
	X(void *, zub_frontend_get_main_window_handle, nullptr, (void), ())                        \
	X(void *, zub_frontend_get_system_tray, nullptr, (void), ())                               \
	X(void, zub_frontend_get_scenes, , (struct zub_frontend_source_list * a), (a))             \
	X(zub_source_t *, zub_frontend_get_current_scene, nullptr, (void), ())                     \
	X(void, zub_frontend_set_current_scene, , (zub_source_t * a), (a))                         \
	X(void, zub_frontend_get_transitions, , (struct zub_frontend_source_list * a), (a))        \
	X(zub_source_t *, zub_frontend_get_current_transition, nullptr, (void), ())                \
	X(void, zub_frontend_set_current_transition, , (zub_source_t * a), (a))                    \
	X(int, zub_frontend_get_transition_duration, 0, (void), ())                                \
	X(void, zub_frontend_set_transition_duration, , (int a), (a))                              \
	X(void, zub_frontend_release_tbar, , (void), ())                                           \
	X(int, zub_frontend_get_tbar_position, 0, (void), ())                                      \
	X(void, zub_frontend_set_tbar_position, , (int a), (a))                                    \
	X(const char *, zub_frontend_get_current_scene_collection, nullptr, (void), ())            \
	X(void, zub_frontend_set_current_scene_collection, , (const char *a), (a))                 \
	X(bool, zub_frontend_add_scene_collection, false, (const char *a), (a))                    \
	X(const char *, zub_frontend_get_current_profile, nullptr, (void), ())                     \
	X(const char *, zub_frontend_get_current_profile_path, nullptr, (void), ())                \
	X(void, zub_frontend_set_current_profile, , (const char *a), (a))                          \
	X(void, zub_frontend_create_profile, , (const char *a), (a))                               \
	X(void, zub_frontend_duplicate_profile, , (const char *a), (a))                            \
	X(void, zub_frontend_delete_profile, , (const char *a), (a))                               \
	X(void, zub_frontend_streaming_start, , (void), ())                                        \
	X(void, zub_frontend_streaming_stop, , (void), ())                                         \
	X(bool, zub_frontend_streaming_active, false, (void), ())                                  \
	X(void, zub_frontend_recording_start, , (void), ())                                        \
	X(void, zub_frontend_recording_stop, , (void), ())                                         \
	X(bool, zub_frontend_recording_active, false, (void), ())                                  \
	X(void, zub_frontend_recording_pause, , (bool a), (a))                                     \
	X(bool, zub_frontend_recording_paused, false, (void), ())                                  \
	X(void, zub_frontend_replay_buffer_start, , (void), ())                                    \
	X(void, zub_frontend_replay_buffer_save, , (void), ())                                     \
	X(void, zub_frontend_replay_buffer_stop, , (void), ())                                     \
	X(bool, zub_frontend_replay_buffer_active, false, (void), ())                              \
	X(void *, zub_frontend_add_tools_menu_qaction, nullptr, (const char *a), (a))              \
	X(void, zub_frontend_add_tools_menu_item, ,                                                \
	  (const char *a, zub_frontend_menu_callback_fn b, void *c), (a, b, c))                    \
	X(void *, zub_frontend_add_dock, nullptr, (void *a), (a))                                  \
	X(void, zub_frontend_add_event_callback, , (zub_frontend_event_callback_fn a, void *b),    \
	  (a, b))                                                                                  \
	X(void, zub_frontend_remove_event_callback, , (zub_frontend_event_callback_fn a, void *b), \
	  (a, b))                                                                                  \
	X(zub_output_t *, zub_frontend_get_streaming_output, nullptr, (void), ())                  \
	X(zub_output_t *, zub_frontend_get_recording_output, nullptr, (void), ())                  \
	X(zub_output_t *, zub_frontend_get_replay_buffer_output, nullptr, (void), ())              \
	X(config_t *, zub_frontend_get_profile_config, nullptr, (void), ())                        \
	X(config_t *, zub_frontend_get_global_config, nullptr, (void), ())                         \
	X(void, zub_frontend_open_projector, ,                                                     \
	  (const char *a, int b, const char *c, const char *d), (a, b, c, d))                      \
	X(void, zub_frontend_save, , (void), ())                                                   \
	X(void, zub_frontend_defer_save_begin, , (void), ())                                       \
	X(void, zub_frontend_defer_save_end, , (void), ())                                         \
	X(void, zub_frontend_add_save_callback, , (zub_frontend_save_callback_fn a, void *b),      \
	  (a, b))                                                                                  \
	X(void, zub_frontend_remove_save_callback, , (zub_frontend_save_callback_fn a, void *b),   \
	  (a, b))                                                                                  \
	X(void, zub_frontend_add_preload_callback, , (zub_frontend_save_callback_fn a, void *b),   \
	  (a, b))                                                                                  \
	X(void, zub_frontend_remove_preload_callback, ,                                            \
	  (zub_frontend_save_callback_fn a, void *b), (a, b))                                      \
	X(void, zub_frontend_push_ui_translation, , (zub_frontend_translate_fn a), (a))            \
	X(void, zub_frontend_pop_ui_translation, , (void), ())                                     \
	X(zub_service_t *, zub_frontend_get_streaming_service, nullptr, (void), ())                \
	X(void, zub_frontend_set_streaming_service, , (zub_service_t * a), (a))                    \
	X(void, zub_frontend_save_streaming_service, , (void), ())                                 \
	X(bool, zub_frontend_preview_program_mode_active, false, (void), ())                       \
	X(void, zub_frontend_set_preview_program_mode, , (bool a), (a))                            \
	X(void, zub_frontend_preview_program_trigger_transition, , (void), ())                     \
	X(bool, zub_frontend_preview_enabled, false, (void), ())                                   \
	X(void, zub_frontend_set_preview_enabled, , (bool a), (a))                                 \
	X(zub_source_t *, zub_frontend_get_current_preview_scene, nullptr, (void), ())             \
	X(void, zub_frontend_set_current_preview_scene, , (zub_source_t * a), (a))                 \
	X(void, zub_frontend_take_screenshot, , (void), ())                                        \
	X(void, zub_frontend_take_source_screenshot, , (zub_source_t * a), (a))                    \
	X(zub_output_t *, zub_frontend_get_virtualcam_output, nullptr, (void), ())                 \
	X(void, zub_frontend_start_virtualcam, , (void), ())                                       \
	X(void, zub_frontend_stop_virtualcam, , (void), ())                                        \
	X(bool, zub_frontend_virtualcam_active, false, (void), ())                                 \
	X(void, zub_frontend_reset_video, , (void), ())                                            \
	X(void, zub_frontend_open_source_properties, , (zub_source_t * a), (a))                    \
	X(void, zub_frontend_open_source_filters, , (zub_source_t * a), (a))                       \
	X(void, zub_frontend_open_source_interaction, , (zub_source_t * a), (a))                   \
	X(const char *, zub_frontend_get_current_record_output_path, nullptr, (void), ())          \
	X(const char *, zub_frontend_get_locale_string, nullptr, (const char *a), (a))
