/* Loading data packets on the demo school: the school's bar takes an update
   packet of the school back ("Получить обновление"), the district body's bar
   opens the import of full exports from its schools. The buttons go to the
   end of the bar each type shows (its first rule in SEQ order). */

SET TERM ^ ;
EXECUTE BLOCK
AS
DECLARE B BIGINT;
DECLARE S INTEGER;
BEGIN
  B = NULL;
  SELECT FIRST 1 BAR_ID FROM FX_TYPE_RULE WHERE LEVEL_ID = 1 AND TYPE_ID = 2 ORDER BY SEQ INTO :B;
  SELECT COALESCE(MAX(SORT_ORDER), 0) FROM FX_BAR WHERE LEVEL_ID = 1 AND BAR_ID = :B INTO :S;
  INSERT INTO FX_BAR (LEVEL_ID, BAR_ID, SORT_ORDER, BUTTON_CAPTION, ICON_ID, TAG, DO_FUNC)
    VALUES (1, :B, :S + 1, 'Получить обновление', 1, NULL, 'UPDATE_GET');

  B = NULL;
  SELECT FIRST 1 BAR_ID FROM FX_TYPE_RULE WHERE LEVEL_ID = 1 AND TYPE_ID = 111 ORDER BY SEQ INTO :B;
  SELECT COALESCE(MAX(SORT_ORDER), 0) FROM FX_BAR WHERE LEVEL_ID = 1 AND BAR_ID = :B INTO :S;
  INSERT INTO FX_BAR (LEVEL_ID, BAR_ID, SORT_ORDER, BUTTON_CAPTION, ICON_ID, TAG, DO_FUNC)
    VALUES (1, :B, :S + 1, 'Импорт данных школ', 2, NULL, 'IMPORT');
END^
SET TERM ; ^
COMMIT;
