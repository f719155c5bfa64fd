/* The one handler of PKApi's card results: a successful card is shown through the room
 * panels' user card, whoever asked for it (the invitation rows, the in-battle display,
 * its seats, the opponent tag).  The main window connects it once. Interface thread. */
#pragma once

class QObject;

/* Connects the handler for as long as context lives. */
void ConnectPkCardResults(QObject *context);
