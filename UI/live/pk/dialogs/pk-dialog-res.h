/* The battle dialogs' pictures (":/res/images/res/pk/..."), registered once by the first
 * dialog that shows them.  Interface thread. */
#pragma once

void InitPkDialogResources();
