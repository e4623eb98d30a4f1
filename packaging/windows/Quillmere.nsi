; The Quillmere installer. Built by CMake (packaging/windows/CMakeLists.txt), which defines
; VERSION, VERSION_QUAD, PROGRAM, LICENSE, NOTICES, ICON, OUTFILE and WINDOW_TITLE (the main
; window's title, by which running copies are found; set once in the build), UNINSTALLER
; (where a copy of the uninstaller goes), and SIGN and HOME_PAGE when the build is signed.
;
; A per-machine install into Program Files\Morvant\Quillmere (an upgrade goes where the
; program already is; /D= chooses, and an install into another folder moves it there, so one
; install is left): the program, its licence and third-party notices, a Start-menu entry (a
; desktop one on request), the uninstall entry of "Apps & features" and an inbound Windows
; Firewall rule for the program, UDP only. /S installs and uninstalls silently. The user's
; settings (HKCU\Software\Morvant\Quillmere) are never touched.
;
; An install first writes every new file into a folder of its own in the target folder and
; checks it, then moves them into place and rewrites the entry; only then does it remove the
; old folder's files and point the shortcuts and the rule at the new folder. A failure before
; that undoes what was done, so an earlier install stays as it was and a first one leaves
; nothing.
;
; Exit codes, install: 0 done; 2 a running Quillmere did not close (nothing changed); 3
; installed, but the firewall rule could not be added or set; 4 a folder, a file or the entry
; could not be written (nothing changed); 5 installed, but a shortcut could not be made or a
; file of the old folder could not be removed; 6 as 4, and what was there could not all be
; put back. Uninstall: 0 done; 2 the program could not be removed (nothing changed, entry and
; rule kept); 3 removed, but the firewall rule could not be deleted; 5 removed, but a file, a
; shortcut or the entry could not be. Where 3 and 5 both hold, 3.

Unicode true
; 64-bit installer: the program is 64-bit, and 64-bit-only Windows (and Wine) start it.
Target amd64-unicode
SetCompressor /SOLID lzma
; The same files give the same installer: no file times are stored in it (installed files
; carry the time of the install).
SetDateSave off
; A signed build names its signing command: the uninstaller is signed as it is packed. The
; uninstaller as packed is also kept beside the installer, to be checked and compared.
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1" "%1" "${HOME_PAGE}"'
!endif
!uninstfinalize 'cp "%1" "${UNINSTALLER}"'

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmere"
!define FIREWALL_RULE "Quillmere (syslog, UDP in)"

; The folder of an install elsewhere that this one replaces, or empty.
Var OldDir
; 1 when that install had a desktop shortcut: it is made again for the new folder.
Var HadDesktopShortcut
; What the install has done so far, for .onInstFailed to undo: the topmost folder it made on
; the way to $INSTDIR, the folder in $INSTDIR it writes the new files into first, how many of
; them are in their place (in the order the section places them), and 1 once the entry is
; being rewritten.
Var MadeTop
Var Stage
Var Placed
Var EntryTouched
; 1 once the new install is complete: from then on nothing is undone.
Var Committed
; 1 when something after that could not be done (exit code 5).
Var Incomplete
; 1 when the firewall rule could not be added, set or deleted (exit code 3).
Var FirewallFailed
; The staging folder's name, in the install's folder so that its files move into place by a
; rename on the same volume.
!define STAGE "Quillmere-setup.tmp"

; The uninstall entry's values, kept as they were so that a failed install puts them back.
!macro ForEachEntryValue MACRO
  !insertmacro ${MACRO} Str DisplayName
  !insertmacro ${MACRO} Str DisplayVersion
  !insertmacro ${MACRO} Str Publisher
  !insertmacro ${MACRO} Str DisplayIcon
  !insertmacro ${MACRO} Str InstallLocation
  !insertmacro ${MACRO} Str UninstallString
  !insertmacro ${MACRO} Str QuietUninstallString
  !insertmacro ${MACRO} DWORD NoModify
  !insertmacro ${MACRO} DWORD NoRepair
  !insertmacro ${MACRO} Str MadeFolder
  !insertmacro ${MACRO} DWORD EstimatedSize
!macroend
!macro DeclareOldValue TYPE NAME
  Var Old${NAME}
!macroend
!insertmacro ForEachEntryValue DeclareOldValue
!macro SaveOldValue TYPE NAME
  ReadReg${TYPE} $Old${NAME} HKLM "${UNINSTALL_KEY}" "${NAME}"
!macroend
!macro RestoreOldValue TYPE NAME
  ${If} $Old${NAME} != ""
    WriteReg${TYPE} HKLM "${UNINSTALL_KEY}" "${NAME}" $Old${NAME}
  ${EndIf}
!macroend

Name "Quillmere"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Morvant\Quillmere"
; An upgrade goes where the first install went; /D= still chooses.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "Quillmere"
VIAddVersionKey /LANG=1033 "CompanyName" "Morvant"
VIAddVersionKey /LANG=1033 "FileDescription" "Quillmere ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 Morvant, MIT licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; No "run now" box: it would start the program as the administrator who installed it, with
; that account's settings.

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
; The notices are shown, not agreed to.
!define MUI_PAGE_HEADER_TEXT "Third-party notices"
!define MUI_PAGE_HEADER_SUBTEXT "Quillmere contains Qt and other components, each under its own licence."
!define MUI_LICENSEPAGE_TEXT_TOP "Press Page Down to see the rest of the notices."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "These notices are installed beside the program as ThirdPartyNotices.txt."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${NOTICES}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Every running Quillmere holds the program file: each is asked to close (as File > Exit
; would, so it stops its collector first), then the installer waits up to 10 s for the file
; to be free. If a copy stays (a modal box open), the user is told and may retry; a silent
; run gives up with exit code 2.
!macro CloseRunningQuillmere un
Function ${un}CloseRunningQuillmere
  retry:
  ; Each window is asked only once the next one is found: the search goes on from the
  ; window last found, which must still exist then.
  StrCpy $0 0
  ${Do}
    System::Call 'user32::FindWindowExW(p 0, p r0, p 0, w "${WINDOW_TITLE}") p .r4'
    ${If} $0 != 0
      DetailPrint "Asking a running Quillmere to close"
      System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
    ${EndIf}
    StrCpy $0 $4
  ${LoopUntil} $0 == 0
  StrCpy $1 0
  ${Do}
    Call ${un}ProgramFileIsFree
    Pop $2
    ${If} $2 == 1
      Return
    ${EndIf}
    ${If} $1 >= 50
      ${ExitDo}
    ${EndIf}
    Sleep 200
    IntOp $1 $1 + 1
  ${Loop}
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
    "Quillmere is still running. Close it, then press Retry." /SD IDCANCEL IDRETRY retry
  SetErrorLevel 2
  Abort "Quillmere is still running."
FunctionEnd

; Pushes 1 when no window of Quillmere is left and its program files (here and in the folder
; being moved from) can be opened for writing, that is, no running copy holds them; else 0.
Function ${un}ProgramFileIsFree
  System::Call 'user32::FindWindowW(p 0, w "${WINDOW_TITLE}") p .r9'
  ${If} $9 != 0
    Push 0
    Return
  ${EndIf}
  Push "$INSTDIR\Quillmere.exe"
  Call ${un}FileIsFree
  Pop $9
  ${If} $9 == 1
  ${AndIf} $OldDir != ""
    Push "$OldDir\Quillmere.exe"
    Call ${un}FileIsFree
    Pop $9
  ${EndIf}
  Push $9
FunctionEnd

; Replaces the path on the stack by 1 when the file is missing or can be opened for writing.
Function ${un}FileIsFree
  Exch $8
  ${IfNot} ${FileExists} $8
    StrCpy $8 1
  ${Else}
    ClearErrors
    FileOpen $9 $8 a
    ${If} ${Errors}
      StrCpy $8 0
    ${Else}
      FileClose $9
      StrCpy $8 1
    ${EndIf}
  ${EndIf}
  Exch $8
FunctionEnd
!macroend
!insertmacro CloseRunningQuillmere ""
!insertmacro CloseRunningQuillmere "un."

; The folder /D= names, when NSIS cannot use it (its drive does not exist, a part of it is a
; file, it is a drive's root), is quietly replaced by the folder of the install there is or
; the default one: an install asked for one folder would go to another and report success.
; NSIS drops /D= from $CMDLINE, so it is read from the command line as Windows passed it; like
; NSIS, the first " /D=" counts and the rest of the line is the folder.
Function .onInit
  System::Call 'kernel32::GetCommandLineW() w .r0'
  StrLen $1 $0
  StrCpy $2 0
  StrCpy $3 ""
  ${DoWhile} $2 < $1
    StrCpy $4 $0 4 $2
    ${If} $4 S== " /D="
      IntOp $2 $2 + 4
      StrCpy $3 $0 "" $2
      ${ExitDo}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
  ${If} $3 != ""
  ${AndIf} $3 != $INSTDIR
    ${If} ${Silent}
      SetErrorLevel 4
      Abort
    ${EndIf}
    ; The directory page shows it, and lets the install go on only once it is mended.
    StrCpy $INSTDIR $3
  ${EndIf}
FunctionEnd

; Ends a failed install: says why, with exit code 4; .onInstFailed then undoes what was done.
Function Fail
  Exch $R9
  DetailPrint "$R9"
  MessageBox MB_OK|MB_ICONSTOP "$R9$\r$\n$\r$\nQuillmere was not installed; what was installed before stays as it was." /SD IDOK
  SetErrorLevel 4
  Abort "$R9"
FunctionEnd

; Writes one of the new files into the staging folder, and fails unless it is there.
!macro StageFile NAME SOURCE
  ClearErrors
  File "/oname=$Stage\${NAME}" "${SOURCE}"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$Stage\${NAME}"
  ${OrIf} ${FileExists} "$Stage\${NAME}\*.*"
    Push "$INSTDIR\${NAME} could not be written."
    Call Fail
  ${EndIf}
!macroend

; Moves the new file named on the stack from the staging folder into $INSTDIR, and the file it
; replaces, if any, into the staging folder, where it waits to be put back should the install
; fail. A folder in the file's place is never moved: the install fails.
Function PlaceFile
  Exch $R0
  ${If} ${FileExists} "$INSTDIR\$R0\*.*"
    Push "$INSTDIR\$R0 is a folder; the file of that name cannot be written."
    Call Fail
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\$R0"
    ClearErrors
    Rename "$INSTDIR\$R0" "$Stage\$R0.old"
    ${If} ${Errors}
      Push "$INSTDIR\$R0 could not be replaced."
      Call Fail
    ${EndIf}
  ${EndIf}
  ClearErrors
  Rename "$Stage\$R0" "$INSTDIR\$R0"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\$R0"
    Push "$INSTDIR\$R0 could not be written."
    Call Fail
  ${EndIf}
  IntOp $Placed $Placed + 1
  Pop $R0
FunctionEnd

; Undoes PlaceFile for the file at INDEX (0-based) in the section's order: the new file goes,
; the old one comes back. $R8 becomes 1 if that fails.
!macro UnplaceFile INDEX NAME
  ClearErrors
  ${If} $Placed > ${INDEX}
    Delete "$INSTDIR\${NAME}"
  ${EndIf}
  ${If} ${FileExists} "$Stage\${NAME}.old"
    Rename "$Stage\${NAME}.old" "$INSTDIR\${NAME}"
  ${EndIf}
  ${If} ${Errors}
    DetailPrint "$INSTDIR\${NAME} could not be put back as it was."
    StrCpy $R8 1
  ${EndIf}
!macroend

; A failed install (Abort, ours or NSIS's own, as when the disk fills while a file is written):
; what was there before is put back. Exit code 6 when that fails too.
Function .onInstFailed
  ${If} $Committed == 1
    Return
  ${EndIf}
  SetRegView 64
  StrCpy $R8 0
  ${If} $EntryTouched == 1
    ClearErrors
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    !insertmacro ForEachEntryValue RestoreOldValue
    ${If} ${Errors}
      DetailPrint "The uninstall entry could not be put back as it was."
      StrCpy $R8 1
    ${EndIf}
  ${EndIf}
  ${If} $Stage != ""
    !insertmacro UnplaceFile 3 Uninstall.exe
    !insertmacro UnplaceFile 2 ThirdPartyNotices.txt
    !insertmacro UnplaceFile 1 License.txt
    !insertmacro UnplaceFile 0 Quillmere.exe
    RMDir /r "$Stage"
  ${EndIf}
  ; The folders this install made, if nothing else is in them.
  ${If} $MadeTop != ""
    StrCpy $R7 "$INSTDIR"
    ${Do}
      RMDir "$R7"
      ${If} $R7 == $MadeTop
        ${ExitDo}
      ${EndIf}
      ${GetParent} "$R7" $R7
    ${LoopUntil} $R7 == ""
  ${EndIf}
  ${If} $R8 == 1
    MessageBox MB_OK|MB_ICONSTOP "What was installed in $INSTDIR could not all be put back. Install Quillmere again." /SD IDOK
    SetErrorLevel 6
  ${EndIf}
FunctionEnd

; After the install is complete, a failure is told and the install goes on (exit code 5).
!macro NoteIncomplete TEXT
  DetailPrint "${TEXT}"
  StrCpy $Incomplete 1
!macroend

; A file that goes, or is named.
!macro RemoveFile PATH
  Delete "${PATH}"
  ${If} ${FileExists} "${PATH}"
    !insertmacro NoteIncomplete "${PATH} could not be removed; delete it by hand."
  ${EndIf}
!macroend

!macro SetExitCode un
Function ${un}SetExitCode
  ${If} $FirewallFailed == 1
    SetErrorLevel 3
  ${ElseIf} $Incomplete == 1
    SetErrorLevel 5
  ${Else}
    SetErrorLevel 0
  ${EndIf}
FunctionEnd
!macroend
!insertmacro SetExitCode ""
!insertmacro SetExitCode "un."

Section "Quillmere" SecProgram
  SectionIn RO
  SetShellVarContext all
  SetRegView 64
  ; An install in another folder is moved here, not kept beside this one: its program would
  ; keep the firewall rule, and its uninstaller would later remove this install's entry.
  StrCpy $OldDir ""
  StrCpy $HadDesktopShortcut 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    GetFullPathName $1 "$0"
    GetFullPathName $2 "$INSTDIR"
    ${If} $1 != $2
      StrCpy $OldDir $0
    ${EndIf}
  ${EndIf}
  Call CloseRunningQuillmere

  ; Until the new install is complete, any failure, NSIS's own included, ends with exit code 4
  ; and .onInstFailed puts back what was there.
  SetErrorLevel 4
  !insertmacro ForEachEntryValue SaveOldValue
  ${If} $OldDir != ""
  ${AndIf} ${FileExists} "$DESKTOP\Quillmere.lnk"
    StrCpy $HadDesktopShortcut 1
  ${EndIf}

  ; The maker's folder is removed by the uninstaller only if an installer made it.
  ${GetParent} "$INSTDIR" $R1
  ${GetFileName} $R1 $R2
  StrCpy $R3 ""
  ${If} $OldMadeFolder == $R1
    StrCpy $R3 $R1
  ${ElseIfNot} ${FileExists} "$R1\*.*"
  ${AndIf} $R2 == "Morvant"
    StrCpy $R3 $R1
  ${EndIf}

  ; The folders that are missing, made; the topmost of them noted, to go again on a failure.
  StrCpy $R4 "$INSTDIR"
  ${DoUntil} $R4 == ""
    ${If} ${FileExists} "$R4\*.*"
      ${ExitDo}
    ${EndIf}
    StrCpy $MadeTop $R4
    ${GetParent} "$R4" $R4
  ${Loop}
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\*.*"
    Push "The folder $INSTDIR could not be made."
    Call Fail
  ${EndIf}

  ; Every new file is written, beside the folder's others, before any of them is touched.
  ; What an install cut off (a power cut) left there goes first.
  RMDir /r "$INSTDIR\${STAGE}"
  ClearErrors
  CreateDirectory "$INSTDIR\${STAGE}"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\${STAGE}\*.*"
    Push "Files could not be written in $INSTDIR."
    Call Fail
  ${EndIf}
  StrCpy $Stage "$INSTDIR\${STAGE}"
  ; "try": a file that cannot be written sets the error flag, with no Abort/Retry/Ignore box.
  SetOverwrite try
  DetailPrint "Writing the new files in $INSTDIR"
  !insertmacro StageFile Quillmere.exe "${PROGRAM}"
  !insertmacro StageFile License.txt "${LICENSE}"
  !insertmacro StageFile ThirdPartyNotices.txt "${NOTICES}"
  ClearErrors
  WriteUninstaller "$Stage\Uninstall.exe"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$Stage\Uninstall.exe"
    Push "$INSTDIR\Uninstall.exe could not be written."
    Call Fail
  ${EndIf}

  ; Into place (over an older or the same version: the files are replaced in place). The
  ; order is the one the undo (.onInstFailed) follows.
  Push Quillmere.exe
  Call PlaceFile
  Push License.txt
  Call PlaceFile
  Push ThirdPartyNotices.txt
  Call PlaceFile
  Push Uninstall.exe
  Call PlaceFile

  StrCpy $EntryTouched 1
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quillmere"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Morvant"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Quillmere.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} $R3 != ""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeFolder" "$R3"
  ${ElseIf} $OldMadeFolder != ""
    DeleteRegValue HKLM "${UNINSTALL_KEY}" "MadeFolder"
  ${EndIf}
  ${If} ${Errors}
    Push "The uninstall entry could not be written."
    Call Fail
  ${EndIf}

  ; The new install is complete. What follows is not undone: what cannot be done is told.
  StrCpy $Committed 1
  StrCpy $Incomplete 0
  StrCpy $FirewallFailed 0
  SetErrorLevel 0
  RMDir /r "$Stage"
  ${If} ${FileExists} "$Stage"
    !insertmacro NoteIncomplete "$Stage could not be removed (the files it holds are the ones replaced)."
  ${EndIf}

  ${If} $OldDir != ""
    DetailPrint "Removing Quillmere from $OldDir"
    !insertmacro RemoveFile "$OldDir\Quillmere.exe"
    !insertmacro RemoveFile "$OldDir\License.txt"
    !insertmacro RemoveFile "$OldDir\ThirdPartyNotices.txt"
    !insertmacro RemoveFile "$OldDir\Uninstall.exe"
    ; Each folder only when left empty: what else is in it stays.
    RMDir "$OldDir"
    ${GetParent} "$OldDir" $R4
    ${If} $OldMadeFolder != ""
    ${AndIf} $OldMadeFolder == $R4
      RMDir "$R4"
    ${EndIf}
  ${EndIf}

  ; The shortcuts start the program in its folder.
  SetOutPath "$INSTDIR"
  ClearErrors
  CreateShortcut "$SMPROGRAMS\Quillmere.lnk" "$INSTDIR\Quillmere.exe" "" "$INSTDIR\Quillmere.exe" 0
  ${If} ${Errors}
    !insertmacro NoteIncomplete "The Start-menu entry $SMPROGRAMS\Quillmere.lnk could not be made."
  ${EndIf}
  ${If} $HadDesktopShortcut == 1
    ClearErrors
    CreateShortcut "$DESKTOP\Quillmere.lnk" "$INSTDIR\Quillmere.exe" "" "$INSTDIR\Quillmere.exe" 0
    ${If} ${Errors}
      !insertmacro NoteIncomplete "The desktop shortcut could not be pointed at $INSTDIR\Quillmere.exe."
    ${EndIf}
  ${EndIf}
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ClearErrors
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  ${If} ${Errors}
    !insertmacro NoteIncomplete "The uninstall entry's size could not be written."
  ${EndIf}

  ; Datagrams reach the program only, and only UDP. A rule of that name that exists keeps
  ; whatever an administrator changed in it (addresses, ports, profiles) but its program:
  ; that is set to the one installed, so a move or an edited path cannot leave the installed
  ; program without the rule. Without a firewall service (or netsh) the program is installed
  ; all the same, the log says what to do and the exit code is 3.
  nsExec::ExecToLog 'netsh advfirewall firewall show rule name="${FIREWALL_RULE}"'
  Pop $0
  ${If} $0 == 0
    nsExec::ExecToLog 'netsh advfirewall firewall set rule name="${FIREWALL_RULE}" new program="$INSTDIR\Quillmere.exe"'
    Pop $0
    ${If} $0 != 0
      DetailPrint "Could not point the Windows Firewall rule $\"${FIREWALL_RULE}$\" at $INSTDIR\Quillmere.exe (netsh: $0). Allow Quillmere.exe to receive UDP on its port by hand."
      StrCpy $FirewallFailed 1
    ${Else}
      DetailPrint "Windows Firewall: the rule $\"${FIREWALL_RULE}$\" is kept, for $INSTDIR\Quillmere.exe."
    ${EndIf}
  ${Else}
    nsExec::ExecToLog 'netsh advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$INSTDIR\Quillmere.exe" protocol=UDP enable=yes profile=any'
    Pop $0
    ${If} $0 != 0
      DetailPrint "Could not add the Windows Firewall rule (netsh: $0). Allow Quillmere.exe to receive UDP on its port by hand."
      StrCpy $FirewallFailed 1
    ${Else}
      DetailPrint "Windows Firewall: Quillmere.exe may receive UDP datagrams."
    ${EndIf}
  ${EndIf}
  Call SetExitCode
SectionEnd

Section /o "Desktop shortcut" SecDesktop
  SetShellVarContext all
  ClearErrors
  CreateShortcut "$DESKTOP\Quillmere.lnk" "$INSTDIR\Quillmere.exe" "" "$INSTDIR\Quillmere.exe" 0
  ${If} ${Errors}
    !insertmacro NoteIncomplete "The desktop shortcut could not be made."
    Call SetExitCode
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The syslog collector, its Start-menu entry and a firewall rule that lets UDP datagrams in to it."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "A shortcut to Quillmere on the desktop."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  StrCpy $Incomplete 0
  StrCpy $FirewallFailed 0
  Call un.CloseRunningQuillmere

  ; An uninstaller left in a folder that is no longer the install (the entry names another
  ; folder) removes its own files only: the entry, the firewall rule and the shortcuts
  ; belong to the install that is there.
  StrCpy $R6 0
  ReadRegStr $3 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $3 != ""
    GetFullPathName $4 "$3"
    GetFullPathName $5 "$INSTDIR"
    ${If} $4 != $5
      StrCpy $R6 1
    ${EndIf}
  ${EndIf}

  ; The program first: if it cannot go, nothing else does, and the uninstall fails.
  Delete "$INSTDIR\Quillmere.exe"
  ${If} ${FileExists} "$INSTDIR\Quillmere.exe"
    MessageBox MB_OK|MB_ICONSTOP "Quillmere.exe could not be removed; Quillmere stays installed. Close every running Quillmere, then uninstall again." /SD IDOK
    SetErrorLevel 2
    Abort "Quillmere.exe could not be removed."
  ${EndIf}
  ; The program is gone: whatever else cannot be removed is named, and the exit code says so.
  !insertmacro RemoveFile "$INSTDIR\License.txt"
  !insertmacro RemoveFile "$INSTDIR\ThirdPartyNotices.txt"
  ; Run in place (_?=), the uninstaller cannot remove itself: the caller does.
  GetFullPathName $6 "$EXEPATH"
  GetFullPathName $7 "$INSTDIR\Uninstall.exe"
  ${If} $6 != $7
    !insertmacro RemoveFile "$INSTDIR\Uninstall.exe"
  ${EndIf}
  ; The folder only when left empty: files of the user's own stay.
  RMDir "$INSTDIR"
  ${If} $R6 == 1
    DetailPrint "Quillmere is installed in $3: its entry, firewall rule and shortcuts stay."
    Call un.SetExitCode
    Return
  ${EndIf}

  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
  Pop $0
  ${If} $0 != 0
    ; netsh fails too when there is no such rule (an install that could not add it).
    nsExec::ExecToLog 'netsh advfirewall firewall show rule name="${FIREWALL_RULE}"'
    Pop $0
    ${If} $0 == 0
      DetailPrint "The Windows Firewall rule $\"${FIREWALL_RULE}$\" could not be deleted; delete it by hand."
      StrCpy $FirewallFailed 1
    ${EndIf}
  ${EndIf}
  !insertmacro RemoveFile "$SMPROGRAMS\Quillmere.lnk"
  !insertmacro RemoveFile "$DESKTOP\Quillmere.lnk"
  ; The maker's folder goes only when this installer made it and nothing else is in it.
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "MadeFolder"
  ${GetParent} "$INSTDIR" $2
  ${If} $1 != ""
  ${AndIf} $1 == $2
    RMDir "$2"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayName"
  ${If} $0 != ""
    !insertmacro NoteIncomplete "The uninstall entry could not be removed."
  ${EndIf}
  Call un.SetExitCode
SectionEnd
