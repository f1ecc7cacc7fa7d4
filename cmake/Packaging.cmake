# The Debian package, made from the build tree with `cpack -G DEB` (scripts/package):
# qinghe_<version>_amd64.deb with what `cmake --install` puts in place under /usr.
set(CPACK_PACKAGE_NAME qinghe)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "青禾账本 developers")
set(CPACK_PACKAGE_CONTACT "青禾账本 developers <dev@example.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.example.com/qinghe/")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "household income and expense ledger for a family of three")
set(CPACK_PACKAGE_DESCRIPTION
    "青禾账本 keeps every income and expense of a family of three (爸爸, 妈妈 and
乖乖): amount in yuan, date, family member, category and note, in small
record files in the user's own base directory. Income and expense ledger
pages add, modify, delete and browse records; the home page shows this
month's totals, a statistics page all-time, month and year figures, and pie
and curve charts split them by family member and month.

青禾账本记下一家三口（爸爸、妈妈和乖乖）的每一笔收入和支出：金额、日期、
家庭成员、类别和备注，保存在用户自己的基础目录里。收入和支出明细页可添加、
修改、删除和浏览记录；首页显示本月合计，统计页计算全部、按月和按年的数字，
饼图和曲线图按家庭成员和月份展示。")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# The libraries come from dpkg-shlibdeps; the Qt platform plugins are loaded at run time, so
# they are named here. The Chinese fonts the program maps its font names to are recommended,
# and so are Qt's own translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-uming, fonts-arphic-ukai, fonts-wqy-zenhei, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The phone entry service, for `systemctl --user enable --now qinghe-web` without the window.
if(TARGET qinghe-web)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/package/qinghe-web.service DESTINATION lib/systemd/user)
endif()
