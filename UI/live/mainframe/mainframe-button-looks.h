/* The style sheets of the bottom bar's start-live and record buttons, shared by the
 * builder (so the buttons wear them from the first show) and the state changes that set
 * them again. */
#pragma once

namespace button_looks
{
/* The start-live button while idle: a grey gradient with a light grey text. */
inline constexpr char kLiveButton[] =
    "QToolButton{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #454545,"
    "stop:1 #505050);border-radius:5px;font-size:13px;font-family:\"微软雅黑\";"
    "font-weight:400;color:rgba(212,212,212,0.8);border:1px solid rgba(80,80,80,1);}"
    "QToolButton:hover,QToolButton:pressed{background:rgba(80,80,80,1);}";
/* The start-live button while live, counting the show: the live windows' accent face, so
 * the host sees at a glance that the picture goes out. */
inline constexpr char kLiveButtonLive[] =
    "QToolButton{background:#f32a79;border-radius:5px;font-size:13px;font-family:\"微软雅黑\";"
    "font-weight:400;color:rgba(255,255,255,1);border:1px solid #f32a79;}"
    "QToolButton:hover{background:#ff458e;border-color:#ff458e;}"
    "QToolButton:pressed{background:#de1564;border-color:#de1564;}";
/* The record button, recording or not: its text on the bar's own face. */
inline constexpr char kRecordButton[] =
    "QToolButton{background:transparent;border:none;font-size:14px;"
    "font-family:\"微软雅黑\";font-weight:400;line-height:20px;"
    "color:rgba(212,212,212,0.8);}"
    "QToolButton:hover,QToolButton:pressed{color:rgba(212,212,212,1);}";
} // namespace button_looks
