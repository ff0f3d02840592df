// The program's version texts.
#pragma once

// "v0.3.1".
const char* verGetVer(void);

// "BrimVola for android %s" with the property "ro.build.version.release"
// ("2.3" when it is empty or unset); a static buffer. Once the property is
// set it is read no more: read-only properties never change.
const char* verGetDescripter(void);
