/* Data packets on the demo school: the school's bar makes a full export of
   all data or an update packet of the school; the district body sends
   updates to its schools and the regional body to its district bodies. A
   second school under the district body gives the district's list two rows;
   one warning of the export check (no graduating classes) shows the check's
   log before the export dialog. A type shows the bar of its first rule in
   SEQ order; the buttons go to the end of that bar, which is made here
   (on the top-level rule for the school and the regional body, on the rule
   112 to 111 for the district body) when no other area gave it one. */

SET TERM ^ ;
EXECUTE BLOCK
AS
DECLARE B BIGINT;
DECLARE S INTEGER;
BEGIN
  B = NULL;
  SELECT FIRST 1 BAR_ID FROM FX_TYPE_RULE WHERE LEVEL_ID = 1 AND TYPE_ID = 2 ORDER BY SEQ INTO :B;
  IF (B IS NULL) THEN
  BEGIN
    B = 3300;
    UPDATE FX_TYPE_RULE SET BAR_ID = :B WHERE LEVEL_ID = 1 AND PARENT_TYPE_ID IS NULL AND TYPE_ID = 2;
  END
  SELECT COALESCE(MAX(SORT_ORDER), 0) FROM FX_BAR WHERE LEVEL_ID = 1 AND BAR_ID = :B INTO :S;
  INSERT INTO FX_BAR (LEVEL_ID, BAR_ID, SORT_ORDER, BUTTON_CAPTION, ICON_ID, TAG, DO_FUNC)
    VALUES (1, :B, :S + 1, 'Выгрузка данных', 1, NULL, 'EXPORT');
  INSERT INTO FX_BAR (LEVEL_ID, BAR_ID, SORT_ORDER, BUTTON_CAPTION, ICON_ID, TAG, DO_FUNC)
    VALUES (1, :B, :S + 2, 'Отправить обновление', 2, NULL, 'UPDATE_SEND');

  B = NULL;
  SELECT FIRST 1 BAR_ID FROM FX_TYPE_RULE WHERE LEVEL_ID = 1 AND TYPE_ID = 111 ORDER BY SEQ INTO :B;
  IF (B IS NULL) THEN
  BEGIN
    B = 3301;
    UPDATE FX_TYPE_RULE SET BAR_ID = :B WHERE LEVEL_ID = 1 AND PARENT_TYPE_ID = 112 AND TYPE_ID = 111;
  END
  SELECT COALESCE(MAX(SORT_ORDER), 0) FROM FX_BAR WHERE LEVEL_ID = 1 AND BAR_ID = :B INTO :S;
  INSERT INTO FX_BAR (LEVEL_ID, BAR_ID, SORT_ORDER, BUTTON_CAPTION, ICON_ID, TAG, DO_FUNC)
    VALUES (1, :B, :S + 1, 'Обновления для школ', 1, NULL, 'UPDATE_SEND_DISTRICT');

  B = NULL;
  SELECT FIRST 1 BAR_ID FROM FX_TYPE_RULE WHERE LEVEL_ID = 1 AND TYPE_ID = 112 ORDER BY SEQ INTO :B;
  IF (B IS NULL) THEN
  BEGIN
    B = 3302;
    UPDATE FX_TYPE_RULE SET BAR_ID = :B WHERE LEVEL_ID = 1 AND PARENT_TYPE_ID IS NULL AND TYPE_ID = 112;
  END
  SELECT COALESCE(MAX(SORT_ORDER), 0) FROM FX_BAR WHERE LEVEL_ID = 1 AND BAR_ID = :B INTO :S;
  INSERT INTO FX_BAR (LEVEL_ID, BAR_ID, SORT_ORDER, BUTTON_CAPTION, ICON_ID, TAG, DO_FUNC)
    VALUES (1, :B, :S + 1, 'Обновления для районов', 2, NULL, 'UPDATE_SEND_OU');
END^
SET TERM ; ^

INSERT INTO FX_EXPORT_CHECK (SEQ, ERR, OPR) VALUES (1, 0, 11);
COMMIT;

SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE S BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_ADD(4294967318, 2, 2, 'МБОУ СОШ № 7') RETURNING_VALUES :S;
  EXECUTE PROCEDURE FX_SET_VALUE(5, :S, 'Муниципальное бюджетное общеобразовательное учреждение «Средняя общеобразовательная школа № 7»', 10);
END^
SET TERM ; ^
COMMIT;
