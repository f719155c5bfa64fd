/* What a program that shows live-service web pages (the private messages, web message
 * boxes) sets before its application object: the shared OpenGL contexts the web engine
 * asks for, and, when it runs as root, the renderer without Chromium's sandbox, which
 * refuses to start as root and would end the whole program at the first page.  Call once,
 * first thing in main. */
#pragma once

void PrepareWebEngine();
