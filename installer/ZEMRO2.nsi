; The ZEMRO2 installer: per user, no administrator rights, into
; %LOCALAPPDATA%\Programs\ZEMRO2. Built by scripts/release.sh:
; makensis -DVERSION=N -DSOURCE=DIR -DICON=FILE.ico -DOUTFILE=FILE installer/ZEMRO2.nsi
; SOURCE holds ZEMRO2.exe, zemro2-keymap.exe and README.txt.
;
; Command line: /S installs (or uninstalls) silently, and the silent install
; starts the program at its end like the interactive one; /NORUN leaves it
; stopped. /NOSTARTUP installs without "Start with Windows".

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION | SOURCE | OUTFILE | ICON
  !error "give -DVERSION=N -DSOURCE=DIR -DICON=FILE -DOUTFILE=FILE"
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define APP "ZEMRO2"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZEMRO2"
; The program's main window. Closing it is the program's own Exit: it drops
; its instance mark and ends, as the tray menu's "Выход" does.
!define FORM_CLASS "ZEMRO2Form"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
BrandingText "${APP} ${VERSION}"
VIProductVersion "${VERSION}.0.0.0"
VIAddVersionKey /LANG=0 "ProductName" "${APP}"
VIAddVersionKey /LANG=0 "FileDescription" "${APP} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "© ZEMRO2"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\ZEMRO2.exe"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

LangString SecProgram ${LANG_RUSSIAN} "ZEMRO2"
LangString SecProgram ${LANG_ENGLISH} "ZEMRO2"
LangString SecStartup ${LANG_RUSSIAN} "Запускать вместе с Windows"
LangString SecStartup ${LANG_ENGLISH} "Start with Windows"
LangString StillRunning ${LANG_RUSSIAN} "ZEMRO2 ещё работает. Завершите его (пункт «Выход» в меню значка в области уведомлений) и нажмите «Повтор»."
LangString StillRunning ${LANG_ENGLISH} "ZEMRO2 is still running. Exit it (the item «Выход» in its tray icon's menu) and press Retry."
; The Start menu shortcut that opens the key map editor.
LangString SetupLink ${LANG_RUSSIAN} "ZEMRO2 - Настройка кнопок"
LangString SetupLink ${LANG_ENGLISH} "ZEMRO2 - Настройка кнопок"
LangString IniKept ${LANG_RUSSIAN} "Ваша раскладка кнопок ZEMRO2.ini осталась в папке $INSTDIR. Удалите её вручную, если она больше не нужна."
LangString IniKept ${LANG_ENGLISH} "Your key map ZEMRO2.ini was kept in $INSTDIR. Delete it by hand if you no longer need it."

; Asks every running ZEMRO2 to close through its own Exit path and waits
; until none is left: no two copies run, and no executable is replaced
; while it runs. A copy that does not close in time is the user's to end.
;
; The wait is for the process, not for its window: the window goes first,
; and the process may live on for a while (seconds on a busy machine)
; holding ZEMRO2.exe, which then can be neither replaced nor deleted. The
; process is opened before it is asked to close, so that its end can be
; awaited even once its window is gone.
!define SYNCHRONIZE 0x00100000
!define WAIT_TIMEOUT 258
!macro CLOSE_RUNNING un
Function ${un}CloseRunning
  StrCpy $1 0
  ${Do}
    FindWindow $0 "${FORM_CLASS}"
    ${If} $0 == 0
      Return
    ${EndIf}
    ${If} $1 == 0
      DetailPrint "Closing the running ZEMRO2"
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r2) i'
    System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r2) p .r3'
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    ; Until the process has ended; where it could not be opened, until its
    ; window is gone.
    ${Do}
      ${If} $3 != 0
        System::Call 'kernel32::WaitForSingleObject(p r3, i 250) i .r4'
        ${If} $4 != ${WAIT_TIMEOUT}
          ${ExitDo}
        ${EndIf}
      ${Else}
        Sleep 250
        System::Call 'user32::IsWindow(p r0) i .r4'
        ${If} $4 == 0
          ${ExitDo}
        ${EndIf}
      ${EndIf}
      IntOp $1 $1 + 1
      ${If} $1 >= 80
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDCANCEL IDRETRY again
        ${If} $3 != 0
          System::Call 'kernel32::CloseHandle(p r3)'
        ${EndIf}
        Abort
        again:
        StrCpy $1 0
      ${EndIf}
    ${Loop}
    ${If} $3 != 0
      System::Call 'kernel32::CloseHandle(p r3)'
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING ""
!insertmacro CLOSE_RUNNING "un."

Section "$(SecProgram)" SecMain
  SectionIn RO
  Call CloseRunning
  SetOutPath "$INSTDIR"
  ; ZEMRO2.ini and the ZEMRO2_V*.exe backups are the user's and stay.
  File "${SOURCE}/ZEMRO2.exe"
  File "${SOURCE}/zemro2-keymap.exe"
  File "${SOURCE}/README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\ZEMRO2.exe"
  ; The key map editor: in the running program, or in one that it starts.
  CreateShortcut "$SMPROGRAMS\$(SetupLink).lnk" "$INSTDIR\ZEMRO2.exe" "--setup"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ZEMRO2.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; A shortcut in the user's Startup folder: the user sees it there and can
; remove it. An upgrade without this choice removes an earlier one.
Section "$(SecStartup)" SecStartup
  CreateShortcut "$SMSTARTUP\${APP}.lnk" "$INSTDIR\ZEMRO2.exe"
SectionEnd

Section "-startup off"
  ${IfNot} ${SectionIsSelected} ${SecStartup}
    Delete "$SMSTARTUP\${APP}.lnk"
  ${EndIf}
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOSTARTUP" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecStartup}
  ${EndIf}
FunctionEnd

; The finish page starts the program in an interactive install; a silent
; one starts it here.
Function .onInstSuccess
  ${If} ${Silent}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/NORUN" $1
    ${If} ${Errors}
      Exec '"$INSTDIR\ZEMRO2.exe"'
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.CloseRunning
  Delete "$INSTDIR\ZEMRO2.exe"
  Delete "$INSTDIR\zemro2-keymap.exe"
  Delete "$INSTDIR\README.txt"
  ; What the program itself left: the backups of its self-update and a
  ; download that was never handed over.
  Delete "$INSTDIR\ZEMRO2_V*.exe"
  Delete "$INSTDIR\version"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\${APP}.lnk"
  Delete "$SMPROGRAMS\$(SetupLink).lnk"
  Delete "$SMSTARTUP\${APP}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${If} ${FileExists} "$INSTDIR\ZEMRO2.ini"
    DetailPrint "$(IniKept)"
    MessageBox MB_OK|MB_ICONINFORMATION "$(IniKept)" /SD IDOK
  ${EndIf}
  RMDir "$INSTDIR"
SectionEnd
