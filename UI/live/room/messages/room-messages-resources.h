/* Registers the pictures of the left tool bar and the private-message windows (the
 * ":/res/images/res/..." resources) once; every widget that shows them calls it. */
#pragma once

void InitRoomMessagesResources();
