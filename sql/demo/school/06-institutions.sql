/* The institutions of the demo school's district in the institution list
   (the school's "Краткое наименование" picks from them), and the school's
   subtype: "Вид учреждения" opens the list editor and gives the kind code
   650, whose subtypes (schools for children with special needs) are ticked
   in "Подвид учреждения". */

DELETE FROM SCHOOL;
INSERT INTO SCHOOL (SCHOOLID, SCHOOLNO, FULLNAME, SHORTNAME, NEWTYPEID, PROPERTYFORMID, DISTRICTID)
  VALUES (1, '3', 'Муниципальное бюджетное общеобразовательное учреждение «Гимназия № 3»', 'МБОУ гимназия № 3',
          4294968308, 6, -3);
INSERT INTO SCHOOL (SCHOOLID, SCHOOLNO, FULLNAME, SHORTNAME, NEWTYPEID, PROPERTYFORMID, DISTRICTID)
  VALUES (2, '7', 'Муниципальное бюджетное общеобразовательное учреждение «Средняя общеобразовательная школа № 7»',
          'МБОУ СОШ № 7', 3145, 6, -3);
INSERT INTO SCHOOL (SCHOOLID, SCHOOLNO, FULLNAME, SHORTNAME, NEWTYPEID, PROPERTYFORMID, DISTRICTID)
  VALUES (3, '12', 'Муниципальное бюджетное общеобразовательное учреждение «Средняя общеобразовательная школа № 12»',
          'МБОУ СОШ № 12', 3145, 6, -3);
INSERT INTO SCHOOL (SCHOOLID, SCHOOLNO, FULLNAME, SHORTNAME, NEWTYPEID, PROPERTYFORMID, DISTRICTID)
  VALUES (4, '15', 'Муниципальное бюджетное общеобразовательное учреждение «Основная общеобразовательная школа № 15»',
          'МБОУ ООШ № 15', 3145, 6, -3);
INSERT INTO SCHOOL (SCHOOLID, SCHOOLNO, FULLNAME, SHORTNAME, NEWTYPEID, PROPERTYFORMID, DISTRICTID)
  VALUES (5, '40', 'Муниципальное бюджетное учреждение дополнительного образования «Дом детского творчества»',
          'МБУ ДО ДДТ', 4294968310, 6, -3);
INSERT INTO SCHOOL (SCHOOLID, SCHOOLNO, FULLNAME, SHORTNAME, NEWTYPEID, PROPERTYFORMID, DISTRICTID)
  VALUES (6, '51', 'Частное общеобразовательное учреждение «Школа Открытие»', 'ЧОУ «Открытие»', 3145, 1734, -3);

/* The kind: the list editor, and the code of the subtypes. */
UPDATE FX_PARAM SET TAG = NULL, COST = 650 WHERE PARAM_ID = 10;

/* The subtype, on the school's tab "Общие сведения". */
INSERT INTO FX_PARAM (PARAM_ID, PARAM_TYPE, PARAM_CAPTION, TAG, DO_CHECK)
  VALUES (3561, 8, 'Подвид учреждения', 'OU_PODVID', 0);
INSERT INTO FX_TYPE_PARAM (TYPE_ID, PARAM_ID, TAB_ID, SORT_ORDER, EDIT_TYPE, IS_REQUIRED, IS_TREEVIEW, IN_GRID)
  VALUES (2, 3561, 1, 6, 1, 0, 0, 0);
COMMIT;
