/* The scene collection as the load and the close sequence reach it, and the core's
 * source signals.  The collection file, its scenes and the source events are the scene
 * collection's own work, which replaces this file; until it lands the load keeps the
 * studio empty, saves nothing and clears the output channels on close, and each step
 * says once in the log that it waits. */
#include "mainframe.h"
#include "seams/seam-log.h"

#include <zub.h>

static void WaitSceneCollection(const char *operation)
{
	LogSeamWait(operation, 19, "Scene-collection file");
}

void CMainFrame::Load(const char *)
{
	WaitSceneCollection("CMainFrame::Load");
}

void CMainFrame::SaveProjectDeferred()
{
	if (m_saveDisableCount > 0)
		return;
	WaitSceneCollection("CMainFrame::SaveProjectDeferred");
}

void CMainFrame::ClearSceneData()
{
	for (uint32_t channel = 0; channel < MAX_CHANNELS; channel++)
		zub_set_output_source(channel, nullptr);
	m_currentScene = ZUBScene();
}

void CMainFrame::SourceCreated(void *, calldata_t *)
{
	WaitSceneCollection("source_create");
}

void CMainFrame::SourceRemoved(void *, calldata_t *)
{
	WaitSceneCollection("source_remove");
}

void CMainFrame::SourceActivated(void *, calldata_t *)
{
	WaitSceneCollection("source_activate");
}

void CMainFrame::SourceDeactivated(void *, calldata_t *)
{
	WaitSceneCollection("source_deactivate");
}

void CMainFrame::SourceRenamed(void *, calldata_t *)
{
	WaitSceneCollection("source_rename");
}
