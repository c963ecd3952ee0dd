; SPDX-License-Identifier: MIT
; The Windows installer: installs for the current user only, so that no administrator rights are
; asked for, adds a Start-menu entry and an uninstaller that removes all of it again.
; makensis -DVERSION=9.0 -DPROGRAM_DIR=<folder with quorlin.exe, sound.mp3, LICENSE.txt>
;          -DOUTFILE=<setup.exe>
;          [-DICON=<quorlin.ico>]
; The program is 64-bit; so is its installer, which also runs where no 32-bit layer is there.
Target amd64-unicode
!include "MUI2.nsh"

!define PRODUCT "Quorlin"
!define SHORTCUT "Quorlin 定时提醒"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${SHORTCUT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileDescription" "${SHORTCUT} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "MIT License"

!ifdef ICON
    !define MUI_ICON "${ICON}"
    !define MUI_UNICON "${ICON}"
!endif
!define MUI_FINISHPAGE_RUN "$INSTDIR\quorlin.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; A running copy holds quorlin.exe open: it could be neither replaced nor removed.
!macro REFUSE_WHILE_RUNNING un
    Function ${un}.onInit
        FindWindow $0 "TForm1" "100Quorlin V9"
        IntCmp $0 0 done
        MessageBox MB_OK|MB_ICONEXCLAMATION "${SHORTCUT} 正在运行。请先从托盘菜单退出它，再继续。" /SD IDOK
        Abort
        done:
    FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING ""
!insertmacro REFUSE_WHILE_RUNNING "un"

Section
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "${PROGRAM_DIR}\quorlin.exe"
    File "${PROGRAM_DIR}\sound.mp3"
    File "${PROGRAM_DIR}\LICENSE.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${SHORTCUT}.lnk" "$INSTDIR\quorlin.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${SHORTCUT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorlin.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\${SHORTCUT}.lnk"
    Delete "$INSTDIR\quorlin.exe"
    Delete "$INSTDIR\sound.mp3"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
