/* PKArenaDlg ("PK竞技场"): offers the star battle (pkType 2) and the link battle (pkType 1)
 * that the service's battle configuration lists.  Starting the star battle sends the
 * thumb request, and the dialog stays (its start button waiting) until the service took
 * it: only then does it hide and announce the start, and a failure is told over it;
 * starting the link battle opens PKLinkDlg.  Created once by the main
 * window, which asks PKApi::PKConfig; the dialog shows itself on every successful
 * configuration.  Interface thread. */
#pragma once

#include "base-wnd.h"
#include "pk-api-records.h"
#include "pk-mode-form.h"
#include "service-answer.h"

#include <optional>
#include <string>

class PKLinkDlg;
class QButtonGroup;

class PKArenaDlg : public BaseWnd
{
	Q_OBJECT

      public:
	explicit PKArenaDlg(QWidget *parent);

	/* The first pkBtnData entry of config with pkType, or none. */
	std::optional<PK::API::PK_Config::PkBtnData> FindButtonData(int pkType) const;

	void OnConfigResult(PK::API::PK_Config::Data data, int retCode, std::string errorDesc);
	/* The answer to the star start (kThumbApplyV2; other requests are ignored). */
	void OnRequestResult(int requestId, ServiceAnswer answer);
	void OnStartClicked();

	/* The link dialog, null until the first link start with a pkType 1 entry. */
	PKLinkDlg *LinkDialog() const { return linkDlg; }
	/* True while the star start waits for the service. */
	bool IsStarting() const { return starting_; }

      signals:
	void signal_thumbApply();

      public slots:
	void onPKTypeButtonGroupChanged(int id);

      protected:
	bool event(QEvent *e) override;

      private:
	PkModeForm ui;
	QButtonGroup *group_;
	PK::API::PK_Config::Data config;
	PKLinkDlg *linkDlg = nullptr;
	bool starting_ = false;
};
