/* A pupil of 5Б with an e-mail address of 85 characters and no blank in it,
   on the pupil's first tab: what the object window shows when a value is
   wider than its pane. */

INSERT INTO FX_TYPE_PARAM (TYPE_ID, PARAM_ID, TAB_ID, SORT_ORDER, EDIT_TYPE, IS_REQUIRED, IS_TREEVIEW, IN_GRID)
  VALUES (10, 3552, 3, 20, 1, 0, 0, 0);
COMMIT;
EXECUTE PROCEDURE DEMO_PUPIL('5Б', 'Воронцова-Вельяминова', 'Елизавета', 'Андреевна', '12.12.2013', 'Ж');
COMMIT;

SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE P BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_FIND(55, 'Воронцова-Вельяминова') RETURNING_VALUES :P;
  EXECUTE PROCEDURE FX_SET_VALUE(3552, :P,
    'elizaveta.vorontsova-velyaminova.5b-klass@roditelskiy-komitet.mbou-sosh-12.example.ru', 10);
END^
SET TERM ; ^
COMMIT;
